#pragma once

#include <QList>
#include <QString>

// One song of a stage session, in the key to show it in.
struct PiezaEscenario {
    QString cancionID;
    QString tono;
};

// What stage mode shows: a new id for every opening, its title, the songs in playing order and
// the index of the song shown first.
struct Escenario {
    QString id;
    QString titulo;
    QList<PiezaEscenario> piezas;
    qint64 inicio = 0;
};

bool operator==(const PiezaEscenario& a, const PiezaEscenario& b);
bool operator==(const Escenario& a, const Escenario& b);
size_t qHash(const PiezaEscenario& pieza, size_t semilla = 0);
size_t qHash(const Escenario& escenario, size_t semilla = 0);
