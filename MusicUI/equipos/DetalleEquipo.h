#pragma once

#include "MusicCore/Anuncio.h"
#include "MusicCore/Equipo.h"
#include "MusicCore/Miembro.h"
#include "MusicCore/RolEquipo.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"
#include "MusicUI/equipos/FormEquipo.h"
#include "MusicUI/equipos/FormRol.h"
#include "MusicUI/equipos/HojasIntegrantes.h"
#include "MusicUI/inicio/Anuncios.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class Avatares;
class IconoEquipo;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Store;

// A dashboard card: a tile with the symbol on the colour's gradient, the title, an optional
// count, the card's buttons at the trailing end, and its content below.
class PanelEquipo : public QFrame {
    Q_OBJECT
public:
    PanelEquipo(const QString& titulo, const QString& simbolo, QWidget* padre = nullptr);

    void setColor(const QColor& color);
    void setDetalle(const std::optional<QString>& detalle);
    QString titulo() const;
    std::optional<QString> detalle() const;
    QHBoxLayout* acciones() const { return acciones_; }
    QVBoxLayout* cuerpo() const { return cuerpo_; }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QString simbolo_;
    QColor color_;
    QLabel* tile_;
    QLabel* titulo_;
    QLabel* detalle_;
    QHBoxLayout* acciones_;
    QVBoxLayout* cuerpo_;
};

// One team's page: a header with its icon, name, description, members and leaders, then the
// cards of its announcements, next services, members and roles. Members who manage the team
// (organizers, admins, its leaders) edit it, its members and its roles from here; leaders and
// above publish announcements for it. Follows the store in place, keeping what is unfolded
// and the sheets that are open.
class DetalleEquipo : public Pagina {
    Q_OBJECT
public:
    DetalleEquipo(Store& store, const QString& equipo, QWidget* padre = nullptr);
    ~DetalleEquipo() override;

    QString titulo() const override;
    QList<QWidget*> barra() override;

    // "1 integrante", "3 integrantes".
    static QString textoIntegrantes(qsizetype n);
    // The first space-separated word of a name; "" for a name of spaces only.
    static QString primeraPalabra(const QString& nombre);
    // "Líder: Ana", "Líderes: Ana, Beto"; "" without leaders.
    static QString textoLideres(const QList<Miembro>& lideres);
    // "10:00 · 1 de 3 confirmados", "10:00 · sin asignar".
    static QString estadoServicio(const QString& hora, qsizetype confirmados, qsizetype total);

    // Whether the signed-in member manages this team, or may announce.
    bool gestiona() const;
    bool anuncia() const;

    // One column of cards and no faces in the header; a desktop window is regular unless a
    // very narrow page makes it compact. Tests force either.
    bool compacto() const { return compacto_; }
    void forzarCompacto(std::optional<bool> compacto);

    // Sheets, each opened at most once at a time.
    void editar();
    void agregarIntegrantes();
    void abrirIntegrante(const Miembro& miembro);
    void abrirRol(const RolEquipo& rol);
    void abrirAnuncio(const Anuncio& anuncio);
    FormEquipo* hojaEquipo() const { return hojaEquipo_; }
    HojaAgregarIntegrantes* hojaAgregar() const { return hojaAgregar_; }
    HojaIntegrante* hojaIntegrante() const { return hojaIntegrante_; }
    FormRol* hojaRol() const { return hojaRol_; }
    FormAnuncio* hojaAnuncio() const { return hojaAnuncio_; }

    bool todaLaGente() const { return todaLaGente_; }
    bool todosAnuncios() const { return todosAnuncios_; }

protected:
    void showEvent(QShowEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void programar();
    void reconstruir();
    void abrirHojaInicial(const QString& clave);
    void ajustarCompacto();
    void llenarCabecera(const Equipo& e);
    void llenarAnuncios(const Equipo& e);
    void llenarServicios(const Equipo& e);
    void llenarIntegrantes(const Equipo& e);
    void llenarRoles(const Equipo& e);
    // "Ver menos" while `todos`, else `textoMas`; a click toggles `todos` and redraws.
    QPushButton* verMas(bool& todos, const QString& textoMas, const QString& nombre);

    Store& store_;
    QString id_;
    Equipo equipo_;
    bool hayEquipo_ = false;
    bool gestionaMostrado_ = false;
    QString tituloMostrado_;
    RefrescoAgrupado refresco_{this, &DetalleEquipo::reconstruir};
    bool todaLaGente_ = false;
    bool todosAnuncios_ = false;
    bool compacto_ = false;
    bool dispuesto_ = false;
    std::optional<bool> forzado_;

    QToolButton* editar_;
    IconoEquipo* icono_;
    QLabel* nombre_;
    QLabel* descripcion_;
    QLabel* resumen_;
    QHBoxLayout* lineaCabecera_;
    QPointer<Avatares> caras_;
    QBoxLayout* tarjetas_;
    QWidget* lateral_;
    PanelEquipo* anuncios_;
    PanelEquipo* servicios_;
    PanelEquipo* integrantes_;
    PanelEquipo* roles_;

    QPointer<FormEquipo> hojaEquipo_;
    QPointer<HojaAgregarIntegrantes> hojaAgregar_;
    QPointer<HojaIntegrante> hojaIntegrante_;
    QPointer<FormRol> hojaRol_;
    QPointer<FormAnuncio> hojaAnuncio_;
};
