#pragma once

#include "MusicCore/Anuncio.h"
#include "MusicCore/Equipo.h"
#include "MusicUI/componentes/Formularios.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class Store;
class FormAnuncio;

// One announcement: the author's avatar, the title with a pin when pinned and how long ago it
// was written, the message, and the author (plus the team on a stand-alone team card). Its
// author and admins edit it with a click and get a menu to edit, pin or unpin and delete it.
class TarjetaAnuncio : public QFrame {
    Q_OBJECT
public:
    // enLista: a row inside a list (no own margin or background, never a team marker).
    TarjetaAnuncio(Store& store, const Anuncio& anuncio, bool enLista, QWidget* padre = nullptr);

    const Anuncio& anuncio() const { return anuncio_; }
    bool enLista() const { return enLista_; }
    // The team marker's team name; empty when the card shows none.
    QString equipoMostrado() const { return equipo_; }
    QString autorMostrado() const { return autor_; }
    QString tiempo() const;

    // The card's menu for the current rights; nullptr without them. The caller owns it.
    QMenu* crearMenu(QWidget* padre);
    // Opens the edit sheet (with the right); the sheet while it is open.
    void editar();
    FormAnuncio* hoja() const { return hoja_; }

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    Store& store_;
    Anuncio anuncio_;
    bool enLista_;
    QString equipo_;
    QString autor_;
    QPointer<FormAnuncio> hoja_;
};

// The sheet that writes a new announcement or edits one. It works on its own copy and hands it
// to the store only when the user publishes or saves.
class FormAnuncio : public HojaFormulario {
    Q_OBJECT
public:
    FormAnuncio(Store& store, const Anuncio& anuncio, bool nuevo, QWidget* padre);

    const Anuncio& anuncio() const { return a_; }
    bool nuevo() const { return nuevo_; }

    // The rules of the form, free of widgets.
    // The teams "Para" offers: the member's own below organizador, every team from it on.
    static QList<Equipo> equiposOfrecidos(const Store& store);
    // The audience's footer, with the notice sentence for a new announcement that notifies.
    static QString pie(const Anuncio& anuncio, bool nuevo);
    // The entry "Para" shows: the team's id for a team audience, else "" ("Toda la iglesia").
    static QString valorPara(const Anuncio& anuncio);
    // The user's choice of an entry ("" or a team id); the event id stays as it is.
    static void elegirPara(Anuncio& anuncio, const QString& valor);
    static bool puedeGuardar(const Anuncio& anuncio);

    CampoTexto* campoTitulo() const { return titulo_; }
    QPlainTextEdit* campoMensaje() const { return mensaje_; }
    QComboBox* campoPara() const { return para_; }
    QCheckBox* campoFijar() const { return fijar_; }
    QCheckBox* campoAvisar() const { return avisar_; }   // nullptr when editing
    QPushButton* botonBorrar() const { return borrar_; } // nullptr for a new one

private:
    void guardar();
    void actualizar();
    void ajustarMensaje();

    Store& store_;
    Anuncio a_;
    bool nuevo_;
    CampoTexto* titulo_;
    QPlainTextEdit* mensaje_;
    QComboBox* para_;
    QCheckBox* fijar_;
    QCheckBox* avisar_ = nullptr;
    QPushButton* borrar_ = nullptr;
    SeccionFormulario* audiencia_;
};
