#include "MarcoCliente.h"

#include <QRandomGenerator>
#include <QtEndian>

QByteArray marcoCliente(quint8 primero, const QByteArray& carga, bool enmascarado) {
    QByteArray out(1, char(primero));
    const quint8 mascara = enmascarado ? 0x80 : 0;
    if (carga.size() < 126) {
        out += char(mascara | carga.size());
    } else if (carga.size() <= 0xFFFF) {
        out += char(mascara | 126);
        out += char(carga.size() >> 8);
        out += char(carga.size() & 0xFF);
    } else {
        out += char(mascara | 127);
        for (int desplazamiento = 56; desplazamiento >= 0; desplazamiento -= 8)
            out += char((quint64(carga.size()) >> desplazamiento) & 0xFF);
    }
    if (!enmascarado) return out + carga;
    const quint32 clave = QRandomGenerator::global()->generate();
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(clave, bytes.data());
    out += bytes;
    out.reserve(out.size() + carga.size());
    for (qsizetype i = 0; i < carga.size(); ++i)
        out += char(carga[i] ^ bytes[i % 4]);
    return out;
}

QByteArray saludoWebSocket(const QByteArray& objetivo) {
    return "GET " + objetivo +
           " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
           QByteArray("0123456789abcdef").toBase64() + "\r\n\r\n";
}
