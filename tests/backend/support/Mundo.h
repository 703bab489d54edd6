#pragma once

#include "BaseLocal.h"

#include <QString>

// Two churches, A and B, with a person of every role in A and an admin in B, a team, a role,
// a song, a weekly series and an assignment in each. Every id is fresh, so tests running at the
// same time never meet each other's rows.
struct Mundo {
    explicit Mundo(const BaseLocal& base);

    bool listo = false;
    QString problema;

    // Accounts.
    QString admin, organizador, lider, colaborador, liderDeEquipo, pendiente, inactivo, adminB;
    // Churches and their rows.
    QString igA, igB;
    QString mAdmin, mOrganizador, mLider, mColaborador, mLiderDeEquipo, mPendiente, mInactivo,
        mSinCuenta, mAdminB;
    QString equipoA, otroEquipoA, equipoB, rolA, rolB, cancionA, cancionB, eventoA, eventoB,
        asignacionA, asignacionColaborador, asignacionB, anuncioA, anuncioB, anuncioColaborador,
        itemA, itemB;
    QString codigoA; // request code of church A
};
