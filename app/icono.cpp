// Writes the application mark as a PNG file of the given side: the icon of the desktop entry.
// Usage: velkaro-music-icono <file.png> <side>

#include "MusicUI/componentes/IconoApp.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication aplicacion(argc, argv);
    const QStringList argumentos = QGuiApplication::arguments();
    bool leido = false;
    const int lado = argumentos.size() == 3 ? argumentos[2].toInt(&leido) : 0;
    if (!leido || lado < 16 || lado > 1024) {
        std::fputs("usage: velkaro-music-icono <file.png> <side 16..1024>\n", stderr);
        return 2;
    }
    if (!IconoApp::imagen(lado).save(argumentos[1], "PNG")) {
        std::fputs("could not write the icon\n", stderr);
        return 1;
    }
    return 0;
}
