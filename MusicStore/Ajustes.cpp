// The church's assistant key and its e-mail log.

#include "MusicStore/Ajustes.h"

#include "MusicStore/Store.h"

#include "MusicCore/Texto.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"

QCoro::Task<> configurarClaude(Store& store, std::optional<QString> clave) {
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    if (!servidor) throw ErrorMusic(QStringLiteral("Sin servidor (modo demostración)."));
    if (clave) clave = recortarEspacios(*clave);
    co_await servidor->configurarClaude(store.datos().iglesia.id, std::move(clave));
}

QCoro::Task<QList<CorreoEnviado>> correosEnviados(Store& store, qint64 limite) {
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    if (!servidor) co_return {};
    co_return co_await servidor->correosEnviados(store.datos().iglesia.id, limite);
}
