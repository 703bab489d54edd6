#pragma once

#include "MusicStore/Store.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

// What a store under test takes from its surroundings: settings on a file in a temporary
// folder, a clock the test sets, ids "id-1", "id-2", … and an explicit zone.
class EntornoPrueba {
public:
    explicit EntornoPrueba(QTimeZone zona = QTimeZone("America/Monterrey"));

    EntornoStore entorno() const;
    std::shared_ptr<QSettings> ajustes() const { return ajustes_; }
    const QTimeZone& zona() const { return zona_; }

    // The clock reads this instant until it is set again.
    void fijarReloj(const QDateTime& instante) { *reloj_ = instante; }
    // The next id is "id-1" again.
    void reiniciarIDs() { *ids_ = 0; }
    // A local day and clock time in the test's zone, as a UTC instant.
    QDateTime local(QDate dia, QTime hora) const;
    QDateTime local(QDate dia, int hora, int minuto = 0) const {
        return local(dia, QTime(hora, minuto));
    }

private:
    QTemporaryDir carpeta_;
    QTimeZone zona_;
    std::shared_ptr<QSettings> ajustes_;
    std::shared_ptr<QDateTime> reloj_;
    std::shared_ptr<int> ids_;
};
