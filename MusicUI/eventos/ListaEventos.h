#pragma once

#include "MusicCore/Evento.h"
#include "MusicCore/Instancia.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class ColumnasEventos;
class FilaInstancia;
class FormEvento;
class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class Segmentado;
class Store;

// The "Eventos" section: the dates of the next 120 days from the start of today, by month, as
// a list of rows or as columns side by side (a setting every window shares), narrowed to one
// kind of event, with "Nuevo evento" for organizers. A click opens the date.
class ListaEventos : public Pagina {
    Q_OBJECT
public:
    explicit ListaEventos(Store& store, QWidget* padre = nullptr);
    ~ListaEventos() override;

    QString titulo() const override { return QStringLiteral("Eventos"); }
    QList<QWidget*> barra() override;

    // One month of dates: its label ("Marzo de 2026"), its first instant and its dates.
    struct Mes {
        QString etiqueta;
        QDateTime inicio;
        QList<Instancia> instancias;
    };
    // The dates the screen lists, by month in order, for the kind given (all without one).
    static QList<Mes> porMes(const Store& store, std::optional<Evento::Tipo> tipo);

    std::optional<Evento::Tipo> tipo() const { return tipo_; }
    void setTipo(std::optional<Evento::Tipo> tipo);
    // The new-event sheet; nothing while one is open or without the right.
    void abrirNuevo();
    FormEvento* hojaNuevo() const;
    // What the list shows, in order.
    QList<FilaInstancia*> filas() const;
    QStringList meses() const;
    ColumnasEventos* columnas() const { return columnas_; }

private:
    bool organiza() const;
    void programar();
    void refrescar();
    void mostrarVista(const QString& vista);
    QWidget* crearColumnas();

    Store& store_;
    std::optional<Evento::Tipo> tipo_;
    std::optional<Evento> nuevo_;
    QPointer<FormEvento> hoja_;
    RefrescoAgrupado refresco_{this, &ListaEventos::refrescar};
    std::optional<bool> organizaMostrado_;
    std::optional<bool> asignaMostrado_;

    QStackedWidget* vistas_;
    ColumnasEventos* columnas_ = nullptr;
    QScrollArea* desplazable_;
    QVBoxLayout* lista_;
    QList<QPointer<FilaInstancia>> filas_;
    QWidget* vacio_;
    QLabel* textoVacio_;
    Segmentado* vista_;
    QComboBox* tipoCampo_;
    QToolButton* nuevoBoton_;
};
