#pragma once

#include "MusicCore/Miembro.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"
#include "MusicUI/personas/FormPersona.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Store;

// One person's page: who they are, their join request (answered here by organizers and
// admins), contact data, an e-mail invitation while they have no account, their teams and
// team roles and the dates they cannot serve. For the signed-in member it is "Mi perfil" and
// holds the own-profile pieces instead of the plain avatar and read-only dates. Follows the
// store in place; the e-mail invitation outlives the page without touching it.
class DetallePersona : public Pagina {
    Q_OBJECT
public:
    DetallePersona(Store& store, const QString& miembro, QWidget* padre = nullptr);
    ~DetallePersona() override;

    QString titulo() const override;
    QList<QWidget*> barra() override;

    bool propio() const { return propio_; }
    // "Organizador · Solicitud pendiente · Sin cuenta todavía".
    static QString resumen(const Miembro& miembro);

    QLabel* etiquetaResumen() const { return resumen_; }
    QToolButton* botonEditar() const { return editar_; }
    QPushButton* botonInvitar() const { return invitar_; } // nullptr when not offered
    QLabel* lineaMensaje() const { return mensaje_; }      // nullptr without a message
    bool enviando() const { return enviando_; }
    const std::optional<QString>& mensaje() const { return textoMensaje_; }
    FormPersona* hoja() const { return hoja_; }

    void editar();
    QCoro::Task<> invitarPorCorreo();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void programar();
    void reconstruir();

    Store& store_;
    QString id_;
    Miembro miembro_;
    bool propio_ = false;
    bool enviando_ = false;
    std::optional<QString> textoMensaje_;
    RefrescoAgrupado refresco_{this, &DetallePersona::reconstruir};
    bool puedeEditar_ = false;
    QString tituloMostrado_;

    QToolButton* editar_;
    QWidget* foto_;
    QLabel* nombre_;
    QLabel* resumen_;
    QWidget* arriba_;
    QVBoxLayout* columnaArriba_;
    QWidget* abajo_;
    QVBoxLayout* columnaAbajo_;
    QPushButton* invitar_ = nullptr;
    QLabel* mensaje_ = nullptr;
    QPointer<FormPersona> hoja_;
};
