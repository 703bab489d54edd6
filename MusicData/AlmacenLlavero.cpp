#include "MusicData/AlmacenLlavero.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

// Without a session bus the keychain cannot answer; asking would only print warnings and
// wait. The bus is found where D-Bus itself looks for it.
bool hayBusDeSesion() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

bool llaveroAusente(QKeychain::Error e) {
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented ||
           e == QKeychain::AccessDenied || e == QKeychain::OtherError;
}

} // namespace

AlmacenLlavero::AlmacenLlavero(QString servicio)
    : servicio_(std::move(servicio))
    , disponible_(hayBusDeSesion()) {}

AlmacenLlavero::~AlmacenLlavero() {
    *vivo_ = false;
}

std::shared_ptr<AlmacenLlavero> AlmacenLlavero::compartido() {
    static const auto almacen = std::make_shared<AlmacenLlavero>();
    return almacen;
}

bool AlmacenLlavero::llaveroDisponible() const {
    const QMutexLocker cerrado(&candado_);
    return disponible_;
}

void AlmacenLlavero::sinLlavero() {
    const QMutexLocker cerrado(&candado_);
    disponible_ = false;
}

void AlmacenLlavero::store(const QString& key, const QByteArray& value) {
    bool escribir = false;
    {
        const QMutexLocker cerrado(&candado_);
        datos_.insert(key, value);
        conocidas_.insert(key);
        escribir = disponible_;
    }
    if (!escribir) return;
    // Jobs of one process run one after another, so the last write wins in the keychain too.
    auto* trabajo = new QKeychain::WritePasswordJob(servicio_);
    trabajo->setKey(key);
    trabajo->setBinaryData(value);
    trabajo->setAutoDelete(true);
    QObject::connect(trabajo, &QKeychain::Job::finished, trabajo,
                     [this, vivo = vivo_](QKeychain::Job* j) {
                         if (*vivo && llaveroAusente(j->error())) sinLlavero();
                     });
    trabajo->start();
}

std::optional<QByteArray> AlmacenLlavero::retrieve(const QString& key) {
    const QMutexLocker cerrado(&candado_);
    const auto it = datos_.constFind(key);
    if (it == datos_.constEnd()) return std::nullopt;
    return *it;
}

void AlmacenLlavero::remove(const QString& key) {
    bool borrar = false;
    {
        const QMutexLocker cerrado(&candado_);
        datos_.remove(key);
        conocidas_.insert(key);
        borrar = disponible_;
    }
    if (!borrar) return;
    auto* trabajo = new QKeychain::DeletePasswordJob(servicio_);
    trabajo->setKey(key);
    trabajo->setAutoDelete(true);
    trabajo->start();
}

QCoro::Task<> AlmacenLlavero::load(QString key) {
    {
        const QMutexLocker cerrado(&candado_);
        if (!disponible_ || conocidas_.contains(key)) co_return;
    }
    auto* trabajo = new QKeychain::ReadPasswordJob(servicio_);
    trabajo->setKey(key);
    trabajo->setAutoDelete(false);
    trabajo->start();
    co_await qCoro(trabajo, &QKeychain::Job::finished);
    const QKeychain::Error error = trabajo->error();
    const QByteArray valor = trabajo->binaryData();
    trabajo->deleteLater();
    // A caller may have stored or removed the key meanwhile: that value is newer.
    const QMutexLocker cerrado(&candado_);
    if (llaveroAusente(error)) {
        disponible_ = false;
        co_return;
    }
    if (conocidas_.contains(key)) co_return;
    conocidas_.insert(key);
    if (error == QKeychain::NoError) datos_.insert(key, valor);
}
