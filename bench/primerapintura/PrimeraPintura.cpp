// A Qt generic plugin that ends its process right after the first paint of a top-level widget
// has been flushed, printing that window's size ("<width> <height>") on standard output. Loaded
// into any Qt Widgets program through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=primerapintura,
// it lets a driver time start-to-first-paint of a program it does not touch.
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

class Vigia : public QObject {
public:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (hecho_ || evento->type() != QEvent::Paint || !objeto->isWidgetType()) return false;
        const auto* ventana = static_cast<QWidget*>(objeto);
        if (!ventana->isWindow()) return false;
        hecho_ = true;
        const QSize lado = ventana->size();
        // Queued: the paint and its flush to the screen finish first.
        QMetaObject::invokeMethod(
            qApp,
            [lado] {
                std::printf("%d %d\n", lado.width(), lado.height());
                std::fflush(stdout);
                // No teardown: only the way to the first paint is measured.
                ::_exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool hecho_ = false;
};

} // namespace

class PrimeraPintura : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "primerapintura.json")
public:
    QObject* create(const QString&, const QString&) override {
        auto* vigia = new Vigia;
        qApp->installEventFilter(vigia);
        return vigia;
    }
};

#include "PrimeraPintura.moc"
