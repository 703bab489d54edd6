#include "MusicUI/pdf/MenuPDF.h"

#include "MusicData/ErrorMusic.h"
#include "MusicUI/componentes/DialogoArchivo.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Lanzador.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

Escritorio& escritorioActual() {
    static Escritorio escritorio = Escritorio::sistema();
    return escritorio;
}

// The alert's heading says which step failed: the file may well exist when only handing it on
// failed.
const char* const kNoGuardado = "No se pudo guardar el PDF";
const char* const kNoCompartido = "No se pudo compartir el PDF";

QAction* item(QMenu* menu, const QString& simbolo, const QString& texto, const QString& nombre) {
    QAction* a = menu->addAction(iconoSimbolo(simbolo), texto);
    a->setObjectName(nombre);
    return a;
}

} // namespace

Escritorio Escritorio::sistema() {
    Escritorio e;
    e.abrir = [](const QUrl& archivo, std::function<void()> siFalla) {
        Lanzador::abrirArchivo(archivo, nullptr, std::move(siFalla));
    };
    e.mostrar = [](const QString& ruta, std::function<void()> siFalla) {
        const QUrl carpeta = QUrl::fromLocalFile(QFileInfo(ruta).absolutePath());
        QDBusMessage mensaje = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        mensaje << QStringList{QUrl::fromLocalFile(ruta).toString()} << QString();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            Lanzador::abrirArchivo(carpeta, nullptr, std::move(siFalla));
            return;
        }
        // Without a file manager on the bus, the folder opens in whatever handles folders.
        auto* espera = new QDBusPendingCallWatcher(bus.asyncCall(mensaje, 5000), qApp);
        QObject::connect(espera, &QDBusPendingCallWatcher::finished, qApp,
                         [espera, carpeta, siFalla] {
                             if (espera->isError())
                                 Lanzador::abrirArchivo(carpeta, nullptr, siFalla);
                             espera->deleteLater();
                         });
    };
    e.lanzar = [](const QString& programa, const QStringList& argumentos) {
        return QProcess::startDetached(programa, argumentos);
    };
    return e;
}

void MenuPDF::setEscritorio(Escritorio escritorio) {
    escritorioActual() = std::move(escritorio);
}

const Escritorio& MenuPDF::escritorio() {
    return escritorioActual();
}

MenuPDF::MenuPDF(std::function<ArchivoPDF()> archivo, QWidget* padre)
    : QToolButton(padre)
    , archivo_(std::move(archivo)) {
    setObjectName(QStringLiteral("menuPDF"));
    setIcon(iconoSimbolo(QStringLiteral("doc.richtext")));
    setText(QStringLiteral("PDF"));
    setToolTip(QStringLiteral("Hoja en PDF con letra y acordes"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuPDFItems"));
    connect(item(menu, QStringLiteral("arrow.down.doc"), QStringLiteral("&Guardar PDF…"),
                 QStringLiteral("guardarPDF")),
            &QAction::triggered, this, &MenuPDF::guardar);
    // No share sheet on Linux: its usual destinations, one item each.
    QMenu* compartir = menu->addMenu(iconoSimbolo(QStringLiteral("square.and.arrow.up")),
                                     QStringLiteral("&Compartir PDF…"));
    compartir->setObjectName(QStringLiteral("compartirPDF"));
    connect(item(compartir, QStringLiteral("doc.richtext"), QStringLiteral("&Abrir"),
                 QStringLiteral("abrirPDF")),
            &QAction::triggered, this, &MenuPDF::abrir);
    connect(item(compartir, QStringLiteral("folder"),
                 QStringLiteral("&Mostrar en el administrador de archivos"),
                 QStringLiteral("mostrarPDF")),
            &QAction::triggered, this, &MenuPDF::mostrarEnCarpeta);
    connect(item(compartir, QStringLiteral("envelope"), QStringLiteral("Adjuntar a un &correo"),
                 QStringLiteral("correoPDF")),
            &QAction::triggered, this, &MenuPDF::enviarPorCorreo);
    connect(item(compartir, QStringLiteral("doc.on.doc"), QStringLiteral("Co&piar el archivo"),
                 QStringLiteral("copiarPDF")),
            &QAction::triggered, this, &MenuPDF::copiar);
    setMenu(menu);
    hide(); // the navigation bar shows it while its page is on top
}

void MenuPDF::guardar() {
    if (dialogo_) {
        dialogo_->raise();
        return;
    }
    const ArchivoPDF archivo = archivo_();
    PedidoArchivo pedido;
    pedido.modo = PedidoArchivo::Modo::guardar;
    pedido.titulo = QStringLiteral("Guardar PDF");
    pedido.nombreObjeto = QStringLiteral("dialogoGuardarPDF");
    pedido.filtros = {QStringLiteral("PDF (*.pdf)")};
    pedido.sufijo = QStringLiteral("pdf");
    pedido.nombre = ArchivoPDF::nombreArchivo(archivo.nombre);
    dialogo_ = abrirDialogoArchivo(this, pedido, this, [this, archivo](const QString& ruta) {
        try {
            archivo.guardar(ruta);
        } catch (const ErrorMusic& e) {
            fallo(QString::fromUtf8(kNoGuardado), e.mensaje());
        }
    });
}

QString MenuPDF::temporal() {
    try {
        return archivo_().temporal();
    } catch (const ErrorMusic& e) {
        fallo(QString::fromUtf8(kNoCompartido), e.mensaje());
    }
    return {};
}

void MenuPDF::abrir() {
    const QString ruta = temporal();
    if (ruta.isEmpty()) return;
    escritorio().abrir(QUrl::fromLocalFile(ruta), [menu = QPointer<MenuPDF>(this)] {
        if (menu)
            menu->fallo(QString::fromUtf8(kNoCompartido),
                        QStringLiteral("No hay una aplicación para abrir archivos PDF."));
    });
}

void MenuPDF::mostrarEnCarpeta() {
    const QString ruta = temporal();
    if (ruta.isEmpty()) return;
    escritorio().mostrar(ruta, [menu = QPointer<MenuPDF>(this)] {
        if (menu)
            menu->fallo(QString::fromUtf8(kNoCompartido),
                        QStringLiteral("No hay un administrador de archivos para mostrar el PDF."));
    });
}

void MenuPDF::enviarPorCorreo() {
    const QString ruta = temporal();
    if (ruta.isEmpty()) return;
    if (!escritorio().lanzar(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), ruta}))
        fallo(QString::fromUtf8(kNoCompartido),
              QStringLiteral("No se pudo abrir un correo nuevo (falta xdg-email)."));
}

void MenuPDF::copiar() {
    const QString ruta = temporal();
    if (ruta.isEmpty()) return;
    const QUrl url = QUrl::fromLocalFile(ruta);
    auto* datos = new QMimeData;
    datos->setUrls({url});
    // File managers of GNOME and KDE paste a copied file from this form.
    datos->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    QGuiApplication::clipboard()->setMimeData(datos);
}

void MenuPDF::fallo(const QString& titulo, const QString& mensaje) {
    if (alerta_) alerta_->deleteLater();
    QWidget* ventana = window();
    auto* alerta = new QMessageBox(ventana ? ventana : this);
    alerta->setObjectName(QStringLiteral("alertaPDF"));
    alerta->setAttribute(Qt::WA_DeleteOnClose);
    alerta->setIcon(QMessageBox::Warning);
    alerta->setWindowTitle(QStringLiteral("Velkaro Music"));
    alerta->setTextFormat(Qt::PlainText);
    alerta->setText(titulo);
    alerta->setInformativeText(mensaje);
    // The message may carry a file name: never markup.
    if (auto* etiqueta = alerta->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        etiqueta->setTextFormat(Qt::PlainText);
    alerta->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alerta_ = alerta;
    alerta->open();
}
