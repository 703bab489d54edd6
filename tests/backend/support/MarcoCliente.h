#pragma once

#include <QByteArray>

// One RFC 6455 client frame written byte for byte: the first byte (FIN, reserved bits, opcode)
// as given, the payload masked with a random key unless told otherwise. For frames no WebSocket
// client sends.
QByteArray marcoCliente(quint8 primero, const QByteArray& carga, bool enmascarado = true);

// The opening handshake of a WebSocket at `objetivo` (path and query), with the key
// "0123456789abcdef" in base64.
QByteArray saludoWebSocket(const QByteArray& objetivo);
