#include "MusicUI/componentes/TeclasEnBotones.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kNombre = QStringLiteral("teclasEnBotones");

bool esIntro(const QKeyEvent* tecla) {
    return (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
           (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool esEspacio(const QKeyEvent* tecla) {
    return tecla->key() == Qt::Key_Space &&
           (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A letter, digit or sign as typed into a text, not a command.
bool esLetra(const QKeyEvent* tecla) {
    if (tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString texto = tecla->text();
    return !texto.isEmpty() && texto.at(0).isPrint() && !texto.at(0).isSpace();
}

// What acts on Space: buttons, and the rows that act as one.
bool pulsable(const QObject* objeto) {
    return qobject_cast<const QAbstractButton*>(objeto) || objeto->inherits("FilaPulsable") ||
           objeto->inherits("FilaEleccion");
}

// The menu Return opens in place of a press, if the button has one to open.
bool tieneMenu(const QAbstractButton* boton) {
    if (const auto* t = qobject_cast<const QToolButton*>(boton))
        return t->menu() && t->popupMode() != QToolButton::MenuButtonPopup;
    if (const auto* p = qobject_cast<const QPushButton*>(boton)) return p->menu();
    return false;
}

void abrirMenu(QAbstractButton* boton) {
    if (auto* t = qobject_cast<QToolButton*>(boton))
        t->showMenu();
    else if (auto* p = qobject_cast<QPushButton*>(boton))
        p->showMenu();
}

void resaltarPrimera(QMenu* menu) {
    for (QAction* a : menu->actions())
        if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
            menu->setActiveAction(a);
            return;
        }
}

class TeclasEnBotones : public QObject {
public:
    explicit TeclasEnBotones(QObject* padre)
        : QObject(padre) {
        setObjectName(kNombre);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(objeto); menu && desdeTeclado_)
                resaltarPrimera(menu);
            return false;
        }
        if (evento->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(evento)->reason() == QContextMenuEvent::Keyboard) {
            porTeclado();
            return false;
        }
        if (evento->type() != QEvent::KeyPress && evento->type() != QEvent::KeyRelease)
            return false;
        if (evento->type() == QEvent::KeyPress && evento->spontaneous() &&
            static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Menu)
            porTeclado(); // a row's own context menu, opened on the Menu key
        // Seen again on each parent the key goes on to: only the focused widget's own counts,
        // and only the user's keys (a screen may send a key of its own).
        if (!evento->spontaneous() || objeto != QApplication::focusWidget() || !pulsable(objeto))
            return false;
        auto* tecla = static_cast<QKeyEvent*>(evento);
        auto* boton = qobject_cast<QAbstractButton*>(objeto);
        const bool presion = evento->type() == QEvent::KeyPress;

        if (esEspacio(tecla)) {
            if (escribiendoEn(objeto)) {
                // Part of the word being typed: the typing goes on, the press never comes.
                if (presion) tiempo_.restart();
                return true;
            }
            porTeclado();
            if (presion && boton && tieneMenu(boton) && !tecla->isAutoRepeat()) {
                abrirMenu(boton);
                return true;
            }
            return false;
        }
        if (boton && esIntro(tecla) && !qobject_cast<QCheckBox*>(boton) &&
            !qobject_cast<QRadioButton*>(boton)) {
            if (presion && !tecla->isAutoRepeat() && boton->isEnabled()) {
                porTeclado();
                if (tieneMenu(boton))
                    abrirMenu(boton);
                else
                    boton->click();
            }
            return true;
        }
        if (presion && esLetra(tecla)) {
            escrito_ = objeto;
            tiempo_.start();
        }
        return false;
    }

private:
    bool escribiendoEn(const QObject* objeto) const {
        return escrito_ == objeto && tiempo_.isValid() && tiempo_.elapsed() < kEscribiendo.count();
    }

    // Until the key's own handling is over (a menu it opens shows within it, or within the
    // menu's own event loop), a menu that shows was opened from the keyboard.
    void porTeclado() {
        desdeTeclado_ = true;
        QTimer::singleShot(0, this, [this] { desdeTeclado_ = false; });
    }

    QPointer<QObject> escrito_;
    QElapsedTimer tiempo_;
    bool desdeTeclado_ = false;
};

} // namespace

void instalarTeclasEnBotones(QCoreApplication* aplicacion) {
    if (!aplicacion || aplicacion->findChild<QObject*>(kNombre, Qt::FindDirectChildrenOnly)) return;
    aplicacion->installEventFilter(new TeclasEnBotones(aplicacion));
}
