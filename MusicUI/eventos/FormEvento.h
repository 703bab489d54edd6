#pragma once

#include "MusicCore/Evento.h"
#include "MusicCore/Instancia.h"
#include "MusicUI/componentes/Formularios.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;

class CampoTermina;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class Segmentado;
class Store;

// The sheet that creates an event or edits one. A series opened on one of its dates edits that
// date alone (saving splits it off the series) or, switched over, the whole series. It decides
// whether the people already told of their assignment get a change notice, and deletes the
// event. Only the store's actions write; the sheet closes after saving or deleting.
class FormEvento : public HojaFormulario {
    Q_OBJECT
public:
    // `instancia`: the date the event was opened on (ignored for a new or one-off event).
    // `alCrear` runs with the saved event after a new one is saved.
    FormEvento(Store& store, const Evento& evento, bool nuevo,
               std::optional<Instancia> instancia = std::nullopt,
               std::function<void(const Evento&)> alCrear = {}, QWidget* padre = nullptr);

    // The working copy, as the controls left it.
    const Evento& evento() const { return e_; }
    bool nuevo() const { return nuevo_; }
    bool soloEstaFecha() const { return soloEstaFecha_; }
    const std::optional<Instancia>& instancia() const { return instancia_; }

    // This-date (true) or whole-series editing; the edits of title, kind, state, place, teams
    // and description survive the switch.
    void cambiarModo(bool soloEstaFecha);
    // The save step: trims the title, resolves the end and the repetition's last date, decides
    // the notice and hands the event to the store.
    void guardar();
    // Deletes the event (a series whole) and closes the sheet.
    void borrarEvento();
    // The confirmation "Borrar evento" opens; null while none is open.
    QMessageBox* confirmacion() const { return confirmacion_; }

    // "Solo el 7 dic": the date's day and abbreviated month.
    static QString textoSoloEl(const QDateTime& fecha, const QTimeZone& zona);
    // The notice section's footer for `n` people told.
    static QString pieAviso(qint64 n);

private:
    // The event moved to the date: its start, the same length, no repetition.
    Evento enLaFecha(const Evento& evento) const;
    void construir();
    void mostrarValores(bool conEmpieza = true);
    void mostrarDiaSiguiente();
    void actualizar();
    void preguntarBorrar();
    QDateTime instante(const QDateTime& ingenuo) const;
    QDateTime ingenuo(const QDateTime& instante) const;
    QTime horaMinuto(const QDateTime& instante) const;
    // Neither the start nor the end moved since the event was opened or the mode switched.
    bool finSinTocar() const;

    Store& store_;
    Evento e_;
    const Evento original_;
    // Start and end as the form showed them first (in this-date mode, moved to the date).
    Evento abierto_;
    const bool nuevo_;
    std::optional<Instancia> instancia_;
    std::function<void(const Evento&)> alCrear_;
    bool conFin_ = false;
    // The end's clock time: a time that the start's day skips is resolved only on saving.
    QTime fin_;
    bool conLimite_ = false;
    QDateTime limite_;
    bool avisarCambio_ = true;
    bool soloEstaFecha_ = false;

    Segmentado* modo_ = nullptr;
    SeccionFormulario* seccionModo_ = nullptr;
    CampoTexto* titulo_ = nullptr;
    QComboBox* tipo_ = nullptr;
    QComboBox* estado_ = nullptr;
    CampoTexto* lugar_ = nullptr;
    SeccionFormulario* seccionDatos_ = nullptr;
    QDateTimeEdit* empieza_ = nullptr;
    QCheckBox* conFinCampo_ = nullptr;
    QWidget* filaTermina_ = nullptr;
    CampoTermina* termina_ = nullptr;
    QLabel* diaSiguiente_ = nullptr;
    QWidget* filaRepetir_ = nullptr;
    QComboBox* repetir_ = nullptr;
    QWidget* filaConLimite_ = nullptr;
    QCheckBox* conLimiteCampo_ = nullptr;
    QWidget* filaHasta_ = nullptr;
    QDateEdit* hasta_ = nullptr;
    QList<FilaEleccion*> equipos_;
    QPlainTextEdit* descripcion_ = nullptr;
    QCheckBox* avisar_ = nullptr;
    SeccionFormulario* seccionBorrar_ = nullptr;
    QPushButton* borrar_ = nullptr;
    QPointer<QMessageBox> confirmacion_;
    bool mostrando_ = false;
};
