#pragma once

#include "Pantallas.h"

#include "MusicCore/DatosIglesia.h"

#include <QDateTime>

// The church of the people screens' tests, seen by the member `yo`:
// - m-admin (admin), m-org (organizador), m-lider (lider, leads team A, roles Voz and Guitarra),
//   m-cola (colaborador, in team A with role Voz), all with accounts;
// - m-sara, active without an account, in team B, with an address and a phone;
// - m-pedro, a request for teams A and a deleted one, with a reason; m-paula, a request
//   without one; m-iris, inactive;
// - "persona 2" and "Persona 10" (active, with accounts), for the numeric order.
// Teams A "Alabanza y Adoración Dominical" (roles Voz, Guitarra) and B "Bienvenida" (Ujier).
// The church's request code is "PAZ-2024" and its e-mails are on. Its id is "ig", or the one
// given (the live store's tests load "ig-a").
inline DatosIglesia iglesiaPersonas(const QString& yo, const QString& id = QStringLiteral("ig")) {
    DatosIglesia d(Iglesia(id, QStringLiteral("Iglesia Central")), yo);
    d.iglesia.codigoSolicitud = QStringLiteral("PAZ-2024");
    d.iglesia.correosActivos = true;
    const auto con = [&](const QString& id, const QString& nombre, const QString& correo,
                         RolApp rol) {
        Miembro m(id, id, nombre, correo, rol);
        m.perfilID = QStringLiteral("p-") + id;
        return m;
    };
    Miembro sara(QStringLiteral("m-sara"), id, QStringLiteral("Sara Sincuenta"),
                 QStringLiteral("sara@correo.example"), RolApp::colaborador);
    sara.telefono = QStringLiteral("81 1234 5678");
    Miembro pedro(QStringLiteral("m-pedro"), id, QStringLiteral("Pedro Pide"),
                  QStringLiteral("pedro@correo.example"), RolApp::colaborador);
    pedro.estado = Miembro::Estado::pendiente;
    pedro.perfilID = QStringLiteral("p-pedro");
    pedro.solicitudMotivo = QStringLiteral("Toco la guitarra");
    pedro.solicitudEquipos = {QStringLiteral("A"), QStringLiteral("borrado")};
    Miembro paula(QStringLiteral("m-paula"), id, QStringLiteral("Paula Pide"),
                  QStringLiteral("paula@correo.example"), RolApp::colaborador);
    paula.estado = Miembro::Estado::pendiente;
    paula.perfilID = QStringLiteral("p-paula");
    Miembro iris = con(QStringLiteral("m-iris"), QStringLiteral("Iris Inactiva"),
                       QStringLiteral("iris@correo.example"), RolApp::colaborador);
    iris.estado = Miembro::Estado::inactivo;
    d.miembros = {
        con(QStringLiteral("m-admin"), QStringLiteral("Ada Admin"),
            QStringLiteral("ada@correo.example"), RolApp::admin),
        con(QStringLiteral("m-org"), QStringLiteral("Olga Org"),
            QStringLiteral("olga@correo.example"), RolApp::organizador),
        con(QStringLiteral("m-lider"), QStringLiteral("Leo Líder"),
            QStringLiteral("leo@correo.example"), RolApp::lider),
        con(QStringLiteral("m-cola"), QStringLiteral("Celia Cola"),
            QStringLiteral("celia@correo.example"), RolApp::colaborador),
        sara,
        pedro,
        paula,
        iris,
        con(QStringLiteral("m-10"), QStringLiteral("Persona 10"), QString(), RolApp::colaborador),
        con(QStringLiteral("m-2"), QStringLiteral("persona 2"), QString(), RolApp::colaborador)};
    d.equipos = {Equipo(QStringLiteral("A"), id, QStringLiteral("Alabanza y Adoración Dominical"),
                        QStringLiteral("#1E6BFF"), QStringLiteral("music.mic"), QString()),
                 Equipo(QStringLiteral("B"), id, QStringLiteral("Bienvenida"),
                        QStringLiteral("#10B981"), QStringLiteral("hand.wave"), QString())};
    d.integrantes = {Integrante(QStringLiteral("A"), QStringLiteral("m-cola"), false),
                     Integrante(QStringLiteral("A"), QStringLiteral("m-lider"), true),
                     Integrante(QStringLiteral("B"), QStringLiteral("m-sara"), false)};
    d.roles = {RolEquipo(QStringLiteral("r-voz"), QStringLiteral("A"), QStringLiteral("Voz"),
                         std::nullopt),
               RolEquipo(QStringLiteral("r-guitarra"), QStringLiteral("A"),
                         QStringLiteral("Guitarra"), std::nullopt),
               RolEquipo(QStringLiteral("r-ujier"), QStringLiteral("B"), QStringLiteral("Ujier"),
                         std::nullopt)};
    d.miembroRoles = {
        {QStringLiteral("m-cola"), {QStringLiteral("r-voz")}},
        {QStringLiteral("m-lider"), {QStringLiteral("r-voz"), QStringLiteral("r-guitarra")}}};
    return d;
}

// A demo store on that church, seen by `yo`, its e-mails on or off, the clock at `hoy`.
inline std::unique_ptr<Store> demoPersonas(EntornoPrueba& prueba, const QDateTime& hoy,
                                           const QString& yo, bool correos = true) {
    DatosIglesia d = iglesiaPersonas(yo);
    d.iglesia.correosActivos = correos;
    return storeDemo(prueba, hoy, d);
}
