#pragma once

#include <QStringList>

// The ids of records, in their order: lists compare at a glance in a failing test.
QStringList ids(const auto& registros) {
    QStringList r;
    for (const auto& x : registros)
        r << x.id;
    return r;
}
