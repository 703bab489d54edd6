#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// The running local backend, as the test fixture describes it in its env file.
struct Backend {
    QString url;
    QString publishableKey;
    QString secretKey;
    QByteArray jwtSecret;
    QByteArray appleKey;
    QString aiUrl;
    QMap<QString, QString> all;

    // Reads the file named by VELKARO_BACKEND_ENV; fails the test when it is missing.
    static const Backend& get();
};

struct Answer {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QJsonValue json() const;
    QJsonObject object() const { return json().toObject(); }
    QJsonArray array() const { return json().toArray(); }
    QByteArray header(const QByteArray& name) const;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request to the backend; `path` starts with "/". Adds the publishable key unless
// `headers` carries an apikey; adds "Authorization: Bearer <token>" when a token is given.
Answer request(const QByteArray& method, const QString& path, const QByteArray& body = {},
               const QString& token = {}, Headers headers = {});
Answer requestJson(const QByteArray& method, const QString& path, const QJsonValue& body,
                   const QString& token = {}, Headers headers = {});

// One request written byte for byte on a connection of its own, from the loopback address
// `from` (each 127.0.0.x is a client of its own) to `base` (the local backend when empty): for
// bytes no HTTP client sends, or for another client than the test's. Adds the publishable key
// unless `headers` carries an apikey, and Content-Length; the connection closes after the answer.
Answer requestFrom(const QHostAddress& from, const QByteArray& method, const QString& path,
                   const QByteArray& body = {}, Headers headers = {}, const QString& base = {});

// A fresh address for this run, so tests never meet an earlier run's accounts.
QString newEmail(const QString& prefix = QStringLiteral("persona"));
// The newest code e-mailed to the address, from the local mail outbox.
QString lastCode(const QString& email);

struct User {
    QString id;
    QString email;
    QString password;
    QString accessToken;
    QString refreshToken;
};
// Signs up, reads the code from the outbox and confirms: a signed-in user.
User signUpConfirmed(const QString& name = QStringLiteral("Persona"));

// A new church whose admin is `owner`; its id.
QString createChurch(const User& owner, const QString& name);
// `who` joins the church with its invitation link code (as a colaborador); true on success.
bool joinChurch(const User& owner, const QString& church, const User& who);
// The id of `who`'s member row in the church.
QString memberId(const User& who, const QString& church);
// How many songs of the church with this title `who` sees.
int songsTitled(const User& who, const QString& church, const QString& title);
