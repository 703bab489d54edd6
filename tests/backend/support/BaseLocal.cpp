#include "BaseLocal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUuid>

QStringList Respuesta::filas() const {
    return salida.isEmpty() ? QStringList() : salida.split(QLatin1Char('\n'));
}

BaseLocal::BaseLocal() {
    const QString ruta = qEnvironmentVariable("VELKARO_BACKEND_ENV");
    if (ruta.isEmpty()) {
        problema_ = "VELKARO_BACKEND_ENV is not set";
        return;
    }
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        problema_ = "local backend not running: cannot read " + ruta;
        return;
    }
    while (!archivo.atEnd()) {
        const QString linea = QString::fromUtf8(archivo.readLine()).trimmed();
        const qsizetype igual = linea.indexOf(QLatin1Char('='));
        if (igual <= 0) continue;
        const QString clave = linea.left(igual), valor = linea.mid(igual + 1);
        if (clave == "PGHOST")
            host_ = valor;
        else if (clave == "PGPORT")
            puerto_ = valor;
        else if (clave == "PGUSER")
            usuario_ = valor;
        else if (clave == "PGDATABASE")
            base_ = valor;
        else if (clave == "PGPASSWORD")
            clave_ = valor;
    }
    if (host_.isEmpty() || puerto_.isEmpty() || usuario_.isEmpty() || base_.isEmpty())
        problema_ = "incomplete settings in " + ruta;
}

void BaseLocal::iniciar(QProcess& proceso) const {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert("PGPASSWORD", clave_);
    entorno.insert("PGCONNECT_TIMEOUT", "10");
    proceso.setProcessEnvironment(entorno);
    // The versioned binary directly: Debian's psql wrapper costs a Perl start per call.
    static const QString programa = QFile::exists("/usr/lib/postgresql/15/bin/psql")
                                        ? "/usr/lib/postgresql/15/bin/psql"
                                        : "psql";
    proceso.start(programa, {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", host_, "-p",
                             puerto_, "-U", usuario_, "-d", base_});
}

std::unique_ptr<QProcess> BaseLocal::bloquear(const QString& tabla) const {
    return bloquearCon("lock table " + tabla + " in access exclusive mode");
}

std::unique_ptr<QProcess> BaseLocal::bloquearCon(const QString& sentencia) const {
    auto proceso = std::make_unique<QProcess>();
    iniciar(*proceso);
    // Statements run as they arrive on the input; the echo says the lock is held.
    proceso->write(("begin;\n" + sentencia + ";\n\\echo bloqueada\n").toUtf8());
    QByteArray salida;
    QElapsedTimer reloj;
    reloj.start();
    while (!salida.contains("bloqueada")) {
        if (reloj.elapsed() > 20000 || proceso->state() == QProcess::NotRunning) return nullptr;
        proceso->waitForReadyRead(50);
        salida += proceso->readAllStandardOutput();
    }
    return proceso;
}

bool BaseLocal::soltar(QProcess& sesion) {
    sesion.write("commit;\n");
    sesion.closeWriteChannel();
    return sesion.waitForFinished(20000) && sesion.exitCode() == 0;
}

bool BaseLocal::deshacer(QProcess& sesion) {
    sesion.write("rollback;\n");
    sesion.closeWriteChannel();
    return sesion.waitForFinished(20000) && sesion.exitCode() == 0;
}

Respuesta BaseLocal::psql(const QString& sql) const {
    Respuesta r;
    if (!problema_.isEmpty()) {
        r.error = problema_;
        return r;
    }
    QProcess proceso;
    iniciar(proceso);
    proceso.write(sql.toUtf8());
    proceso.closeWriteChannel();
    if (!proceso.waitForFinished(60000)) {
        proceso.kill();
        proceso.waitForFinished();
        r.error = "psql did not finish";
        return r;
    }
    r.salida = QString::fromUtf8(proceso.readAllStandardOutput());
    while (r.salida.endsWith(QLatin1Char('\n')))
        r.salida.chop(1);
    const QString err = QString::fromUtf8(proceso.readAllStandardError());
    r.ok = proceso.exitStatus() == QProcess::NormalExit && proceso.exitCode() == 0;
    if (!r.ok) {
        static const QRegularExpression patron("ERROR:\\s+(.*)");
        const auto m = patron.match(err);
        r.error = m.hasMatch() ? m.captured(1).trimmed() : err.trimmed();
        if (r.error.isEmpty()) r.error = "psql failed";
    }
    return r;
}

Respuesta BaseLocal::admin(const QString& sql) const {
    return psql("begin;\n" + sql + "\n;commit;\n");
}

Respuesta BaseLocal::comoRol(const QString& rol, const QString& claims, const QString& sql) const {
    QString literal = claims;
    literal.replace("'", "''");
    return psql("begin;\nset local role " + rol + ";\nset local \"request.jwt.claims\" to '" +
                literal + "';\n" + sql + "\n;commit;\n");
}

Respuesta BaseLocal::como(const QString& usuario, const QString& sql, const QString& sesion) const {
    QJsonObject claims{{"sub", usuario}, {"role", "authenticated"}, {"aal", "aal1"}};
    if (!sesion.isEmpty()) claims.insert("session_id", sesion);
    return comoRol("authenticated",
                   QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)), sql);
}

Respuesta BaseLocal::anonimo(const QString& sql) const {
    return comoRol("anon", R"({"role":"anon"})", sql);
}

Respuesta BaseLocal::servicio(const QString& sql) const {
    return comoRol("service_role", R"({"role":"service_role"})", sql);
}

QStringList BaseLocal::escuchar(const QString& canal, const QString& sql) const {
    // psql reports each notification it received after the statement that brought it.
    const Respuesta r = psql("listen " + canal + ";\n" + sql + "\n;select 1;\n");
    QStringList cargas;
    static const QRegularExpression patron(
        "Asynchronous notification \"([^\"]+)\" with payload \"(.*)\" received");
    QString todo = r.salida;
    auto it = patron.globalMatch(todo);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1) == canal) cargas << m.captured(2);
    }
    return cargas;
}

QString BaseLocal::nuevoUsuario(const QString& nombre) const {
    const QString id = nuevoId();
    QJsonObject datos{{"nombre", nombre}};
    QString json = QString::fromUtf8(QJsonDocument(datos).toJson(QJsonDocument::Compact));
    json.replace("'", "''");
    const Respuesta r = admin(
        QString("insert into auth.users (id, email, raw_user_meta_data) values ('%1', '%2', '%3');")
            .arg(id, id + "@prueba.local", json));
    return r.ok ? id : QString();
}

QString BaseLocal::nuevoId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
