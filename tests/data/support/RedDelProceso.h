#pragma once

#include <QCoreApplication>
#include <QNetworkAccessManager>

// One network manager for a test process's plain requests, on the main thread. It is kept for
// the whole run (destroying a manager waits only a few seconds for its network thread, and
// one per request leaves threads behind on a loaded machine), but not past the application:
// its thread keeps dispatching, and an event it delivers while the application object is
// being destroyed (an idle connection the server closes, a cache timer) crashes the process
// after every test has passed. So it goes when the application starts to go.
inline QNetworkAccessManager& redDelProceso() {
    static QNetworkAccessManager* red = nullptr;
    if (!red) {
        red = new QNetworkAccessManager;
        qAddPostRoutine([] {
            delete red;
            red = nullptr;
        });
    }
    return *red;
}
