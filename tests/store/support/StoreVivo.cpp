#include "StoreVivo.h"

StoreVivo::StoreVivo(EntornoPrueba& prueba)
    : notificaciones(std::make_shared<NotificacionesFalsas>()) {
    auto servidor = std::make_unique<ServidorFalso>();
    falso = servidor.get();
    falso->usuario = QStringLiteral("u1");
    falso->iglesias = {Iglesia(QStringLiteral("ig-a"), QStringLiteral("Iglesia A")),
                       Iglesia(QStringLiteral("ig-b"), QStringLiteral("Iglesia B"))};
    falso->datosDe.insert(QStringLiteral("ig-a"), iglesia(QStringLiteral("ig-a")));
    falso->datosDe.insert(QStringLiteral("ig-b"), iglesia(QStringLiteral("ig-b")));
    EntornoStore entorno = prueba.entorno();
    entorno.notificaciones = notificaciones;
    store = std::make_unique<Store>(std::move(servidor), std::move(entorno));
}

DatosIglesia StoreVivo::iglesia(const QString& id) {
    DatosIglesia d(Iglesia(id, QStringLiteral("Iglesia ") + id), QStringLiteral("m-yo"));
    Miembro yo(QStringLiteral("m-yo"), id, QStringLiteral("Yo"), QStringLiteral("yo@x.example"),
               RolApp::admin);
    yo.perfilID = QStringLiteral("u1");
    yo.fotoRuta = id + QStringLiteral("/fotos/m-yo.jpg");
    Miembro otro(QStringLiteral("m-otro"), id, QStringLiteral("Otro"),
                 QStringLiteral("otro@x.example"), RolApp::colaborador);
    d.miembros = {yo, otro};
    return d;
}

void StoreVivo::cargar(std::optional<DatosIglesia> datos) {
    if (datos) falso->datosDe.insert(QStringLiteral("ig-a"), std::move(*datos));
    esperar(store->arrancar());
    QCOMPARE(store->fase(), Store::Fase::lista);
    falso->limpiarRegistro();
}
