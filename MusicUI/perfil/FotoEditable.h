#pragma once

#include "MusicCore/Miembro.h"

#include <QToolButton>
#include <qcoro/qcorotask.h>

class Avatar;
class Indicador;
class QMenu;
class Store;

// The signed-in member's avatar as a button that changes or removes the photo. Its menu
// follows the member value given to it, not the store. Nothing is disabled while a photo
// uploads; a spinner turns over the avatar meanwhile.
class FotoEditable : public QToolButton {
    Q_OBJECT
public:
    FotoEditable(Store& store, const Miembro& miembro, QWidget* padre = nullptr);

    void setMiembro(const Miembro& miembro);
    const Miembro& miembro() const { return miembro_; }
    bool subiendo() const { return subiendo_; }
    QMenu* menuFoto() const { return menu_; }
    Avatar* avatar() const { return avatar_; }

public slots:
    // The image importer: one image file, opened window-modal.
    void elegirArchivo();
    // The file the user chose (the importer's answer; tests hand a path here).
    void archivoElegido(const QString& ruta);

private:
    void construirMenu();
    void setSubiendo(bool subiendo);
    QCoro::Task<> subir(QString ruta);

    Store& store_;
    Miembro miembro_;
    Avatar* avatar_;
    QWidget* insignia_;
    Indicador* indicador_;
    QMenu* menu_;
    bool subiendo_ = false;
};
