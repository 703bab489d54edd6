#pragma once

#include <QProcess>
#include <QStringList>
#include <QUrl>

// A second server in front of the local backend's database, with the same keys and JWT secret
// as the first one and some settings of its own ("VELKARO_MAX_ROWS=300"): what the shared
// backend cannot be made to do for one test alone. It stops when this object goes.
class ServidorAparte {
public:
    explicit ServidorAparte(const QStringList& ajustes);
    ~ServidorAparte();
    ServidorAparte(const ServidorAparte&) = delete;
    ServidorAparte& operator=(const ServidorAparte&) = delete;

    // Whether it came up; it said why on the test's log otherwise.
    bool listo() const { return listo_; }
    const QUrl& url() const { return url_; }

private:
    QProcess proceso_;
    QUrl url_;
    bool listo_ = false;
};
