#pragma once

#include "MusicUI/personas/RegistroCorreos.h"
#include <QPointer>
#include <QWidget>

class AjustesClaudeIglesia;
class FilaPulsable;
class QCheckBox;
class QLabel;
class Store;

// The church's settings at the foot of the people list, for organizers and admins: the code
// to ask to join and the switch of the church's e-mails (admins only); admins also reach the
// log of sent e-mails and the Claude key. Follows the store in place.
class AjustesIglesia : public QWidget {
    Q_OBJECT
public:
    explicit AjustesIglesia(Store& store, QWidget* padre = nullptr);

    // The explanation under the switch.
    static QString explicacion(bool correosActivos, bool admin);

    QLabel* codigo() const { return codigo_; }
    QCheckBox* interruptor() const { return interruptor_; }
    QLabel* texto() const { return texto_; }
    FilaPulsable* filaCorreos() const { return filaCorreos_; } // nullptr unless admin
    AjustesClaudeIglesia* claude() const { return claude_; }   // nullptr unless admin
    RegistroCorreos* registro() const { return registro_; }
    void abrirRegistro();

private:
    void actualizar();

    Store& store_;
    bool admin_;
    QLabel* codigo_;
    QCheckBox* interruptor_;
    QLabel* texto_;
    FilaPulsable* filaCorreos_ = nullptr;
    AjustesClaudeIglesia* claude_ = nullptr;
    QPointer<RegistroCorreos> registro_;
};
