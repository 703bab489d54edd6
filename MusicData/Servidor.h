#pragma once

#include "MusicData/LecturaFila.h"
#include "MusicData/Paquete.h"
#include "MusicData/supabase/Client.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

// The one object through which the application reaches the backend. It holds only the backend
// client: no cache, no copy of any row, no current church. Its operations are virtual so that a
// scripted gateway can stand in for it where a test must force a failure. Coroutines use `this`:
// keep the gateway alive until they end.
class Servidor {
public:
    // Needs no network. `enMemoria` keeps the session in a new SesionEnMemoria (starts signed
    // out); otherwise in the storage shared by every gateway of the process.
    explicit Servidor(bool enMemoria);
    // The same against an explicit backend (tests: the local backend's address and key).
    Servidor(bool enMemoria, QUrl url, QString clavePublica);
    virtual ~Servidor();
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

    supabase::Client& cliente() { return *cliente_; }

    // Turns any error into a message for users through the fixed list of phrases; without a
    // match, the error's own description unchanged.
    static QString traducir(const std::exception& error);
    // A data-interface error whose message has neither "row-level security" nor "violates"
    // passes unchanged (messages raised by the backend's procedures); the rest is traducir.
    static QString mensajeServidor(const std::exception& error);

    // Every row of a table, optionally only the church's and in ascending order of a column
    // (nulls last). Pages through the backend's row cap in a stable order. Errors pass through
    // untranslated.
    template <LecturaFila::Registro Fila>
    QCoro::Task<QList<Fila>> leer(QString tabla, std::optional<QString> iglesia,
                                  std::optional<QString> orden, supabase::CancelToken cancel = {});

    // The twelve reads of a church, started at once and awaited in their fixed order. The first
    // failure in that order (or a church id no readable church row has: "No tienes acceso a
    // esta iglesia.") cancels the rest and is thrown once all twelve have ended.
    virtual QCoro::Task<Paquete> leerPaquete(QString iglesia, supabase::CancelToken cancel = {});

    // The whole church: leerPaquete, then Paquete::datos for the signed-in account `perfil`.
    virtual QCoro::Task<DatosIglesia> cargar(QString iglesia, QString perfil,
                                             supabase::CancelToken cancel = {});

    // Rows a page of leer asks for; the hosted service's default cap.
    static constexpr qint64 filasPorPagina = 1000;

private:
    QCoro::Task<QByteArray> leerPagina(QString tabla, std::optional<QString> iglesia,
                                       std::optional<QString> orden, QString clave, qint64 desde,
                                       supabase::CancelToken cancel);
    QCoro::Task<std::optional<FilaIglesia>> leerIglesia(QString iglesia,
                                                        supabase::CancelToken cancel);

    std::unique_ptr<supabase::Client> cliente_;
};

template <LecturaFila::Registro Fila>
QCoro::Task<QList<Fila>> Servidor::leer(QString tabla, std::optional<QString> iglesia,
                                        std::optional<QString> orden,
                                        supabase::CancelToken cancel) {
    QList<Fila> filas;
    for (qint64 desde = 0;;) {
        const QByteArray cuerpo = co_await leerPagina(
            tabla, iglesia, orden, QString::fromLatin1(Fila::clave), desde, cancel);
        QList<Fila> pagina = LecturaFila::lista<Fila>(cuerpo);
        const qint64 leidas = pagina.size();
        filas.append(std::move(pagina));
        if (leidas < filasPorPagina) break;
        desde += leidas;
    }
    co_return filas;
}
