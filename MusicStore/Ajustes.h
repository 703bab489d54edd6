#pragma once

#include "MusicData/CorreoEnviado.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class Store;

// What an admin sees of the church's backend settings: the song assistant's key and the log
// of the e-mails the church sent. Neither exists on the demo church.

// Sets the church's assistant key (trimmed of spaces and tabs), or removes it when none. The
// key travels only in this request: nothing here keeps, logs or reports it. Throws the
// backend's failure; on the demo church ErrorMusic "Sin servidor (modo demostración).".
QCoro::Task<> configurarClaude(Store& store, std::optional<QString> clave);

// The church's newest `limite` e-mails, newest first; empty on the demo church. Throws the
// backend's failure.
QCoro::Task<QList<CorreoEnviado>> correosEnviados(Store& store, qint64 limite = 300);
