#pragma once

#include "MusicCore/Instancia.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"
#include "MusicUI/pdf/ArchivoPDF.h"

#include <QPointer>

class FlechasEvento;
class FormEvento;
class MenuPDF;
class MiRespuesta;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class Segmentado;
class Store;

// The page of one event date: a header with the kind, the arrows to the neighbouring dates,
// the title, the day and time, place, repetition and description; the member's own answer;
// and two tabs, the order of service ("Itinerario") and the team ("Equipo"). Organizers edit
// the event from its toolbar. The page holds its route (event id and date) and follows the
// store's data in place: the header is refreshed, the tabs keep their state.
class DetalleEvento : public Pagina {
    Q_OBJECT
public:
    DetalleEvento(Store& store, const Instancia& instancia, QWidget* padre = nullptr);
    ~DetalleEvento() override;

    QString titulo() const override;
    QList<QWidget*> barra() override;

    // The date as the current data have it.
    const Instancia& instancia() const { return instancia_; }
    int pestana() const;
    void setPestana(int pestana);
    // Opens the event form on this date (organizers only); nothing while one is open.
    void editar();
    FormEvento* hojaEvento() const;

    // The date's songs on paper: a cover with the order of service, then each song of the
    // library it plays, in its key; named after the event and the day.
    ArchivoPDF archivoPDF() const;

    // "Domingo, 8 de marzo · 10:00–11:30"
    static QString lineaFecha(const Instancia& instancia, const QTimeZone& zona);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    // The tabs' contents: the service-order editor and the team of the date.
    QWidget* crearItinerario();
    QWidget* crearEquipo();
    void programar();
    void refrescar();

    Store& store_;
    Instancia instancia_;
    QPointer<FormEvento> hoja_;
    RefrescoAgrupado refresco_{this, &DetalleEvento::refrescar};

    QLabel* tipo_;
    QLabel* titulo_;
    QLabel* fecha_;
    QWidget* lugar_;
    QWidget* repeticion_;
    QWidget* descripcion_;
    FlechasEvento* flechas_;
    MiRespuesta* respuesta_;
    Segmentado* vista_;
    QStackedWidget* pestanas_;
    QToolButton* editar_;
    // "Escenario" and the PDF menu show while the date plays songs of the library.
    QToolButton* escenario_;
    MenuPDF* pdf_;
    bool conPiezas_ = false;
};
