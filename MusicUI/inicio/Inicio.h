#pragma once

#include "MusicCore/Anuncio.h"
#include "MusicCore/Instancia.h"
#include "MusicCore/Miembro.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class Encabezado;
class FilaInstancia;
class FormAnuncio;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Store;
class TarjetaAnuncio;

// The card that asks the member to answer one date: tile, title, day and time, the member's
// roles, then "No puedo" and "Confirmar", which answer every assignment of the member on that
// date. A click anywhere else on the card opens the date, as Return or Space on the card does.
class TarjetaConfirmar : public QFrame {
    Q_OBJECT
public:
    TarjetaConfirmar(Store& store, const Instancia& instancia, bool compacto = false,
                     QWidget* padre = nullptr);

    const Instancia& instancia() const { return instancia_; }
    // Reads the member's roles again.
    void actualizar();

    QString roles() const;
    QString cuando() const; // "Domingo, 4 de enero · 10:00"
    QPushButton* botonNoPuedo() const { return noPuedo_; }
    QPushButton* botonConfirmar() const { return confirmar_; }

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    Store& store_;
    Instancia instancia_;
    QLabel* roles_;
    QPushButton* noPuedo_;
    QPushButton* confirmar_;
};

// The home screen: today's date and a greeting, the dates waiting for the member's answer, the
// member's next services and the announcements meant for the member, with "Nuevo anuncio" for
// leaders and above. Follows the store's data in place (refreshes are queued: a card's own
// button may be what removed it).
class VistaInicio : public Pagina {
    Q_OBJECT
public:
    explicit VistaInicio(Store& store, QWidget* padre = nullptr);
    ~VistaInicio() override;

    QString titulo() const override { return QStringLiteral("Inicio"); }

    // "Buenos días" before 12, "Buenas tardes" before 19, else "Buenas noches"; then ", " and
    // the first word of the member's name (nothing without a member or a word).
    static QString saludo(int hora, const std::optional<Miembro>& yo);
    // The greeting now, by the store's clock and zone.
    QString saludo() const;

    // The new-announcement sheet, for the whole church; nothing while one is open.
    void abrirNuevoAnuncio();
    const std::optional<Anuncio>& nuevoAnuncio() const { return nuevoAnuncio_; }
    FormAnuncio* hojaAnuncio() const;

    // What is on screen, in order.
    QList<TarjetaConfirmar*> tarjetas() const;
    QList<FilaInstancia*> filas() const;
    QList<TarjetaAnuncio*> anuncios() const;
    int divisores() const;
    Encabezado* encabezadoPorConfirmar() const { return encConfirmar_; }
    QWidget* bloquePorConfirmar() const { return bloqueConfirmar_; }
    QWidget* bloqueAnuncios() const { return bloqueAnuncios_; }
    QLabel* textoSinProximas() const { return sinProximas_; }
    QLabel* textoSinAnuncios() const { return sinAnuncios_; }
    QPushButton* botonNuevoAnuncio() const { return botonNuevo_; }
    QLabel* etiquetaSaludo() const { return saludo_; }
    QLabel* etiquetaFecha() const { return fecha_; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void programar();
    void reconstruir();
    void reconstruirConfirmar();
    void reconstruirProximas();
    void reconstruirAnuncios();
    void ordenarTab();

    Store& store_;
    std::optional<Anuncio> nuevoAnuncio_;
    QPointer<FormAnuncio> hoja_;
    RefrescoAgrupado refresco_{this, &VistaInicio::reconstruir};

    QLabel* fecha_;
    QLabel* saludo_;
    QWidget* bloqueConfirmar_;
    Encabezado* encConfirmar_;
    QVBoxLayout* listaConfirmar_;
    QMap<QString, QPointer<TarjetaConfirmar>> tarjetas_;
    QWidget* grupoProximas_;
    QVBoxLayout* listaProximas_;
    QLabel* sinProximas_;
    QWidget* bloqueAnuncios_;
    QPushButton* botonNuevo_;
    QVBoxLayout* listaAnuncios_;
    QLabel* sinAnuncios_;
    QMap<QString, QPointer<TarjetaAnuncio>> anunciosMostrados_;
};
