#include "DialogoArchivo.h"

#include "EnPantalla.h"
#include "Formato.h"
#include "Iconos.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const char* const kBuscarEn = "Buscar en:";
const char* const kNombreArchivo = "&Nombre del archivo:";
const char* const kTipoArchivo = "Tipo de archivo:";

// Qt's source texts (context, text, disambiguation) and ours. Only texts whose Spanish in
// qtbase_es is Spain's, formal, wrong or missing: the rest of Qt's Spanish reads well here.
struct TextoPropio {
    const char* contexto;
    const char* original;
    const char* ambito;
    const char* nuestro;
};

const TextoPropio kTextos[] = {
    {"QFileDialog", "Look in:", "", kBuscarEn},
    {"QFileDialog", "Directory:", "", "Carpeta:"},
    {"QFileDialog", "File &name:", "", kNombreArchivo},
    {"QFileDialog", "Files of type:", "", kTipoArchivo},
    {"QFileDialog", "All Files (*)", "", "Todos los archivos (*)"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "",
     "Ya existe un archivo llamado «%1».\n¿Quieres reemplazarlo?"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.", "",
     "%1\nNo se encontró el archivo.\nRevisa que el nombre sea correcto."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "", "%1\nNo se encontró la carpeta.\nRevisa que el nombre sea correcto."},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?", "",
     "«%1» está protegido contra escritura.\n¿Quieres borrarlo de todos modos?"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "", "¿Borrar «%1»?"},
    {"QFileDialog", "Could not delete directory.", "", "No se pudo borrar la carpeta."},
    {"QFileDialog", "Forward", "", "Adelante"},
    {"QFileDialog", "Go forward", "", "Ir hacia adelante"},
    {"QFileDialog", "Parent Directory", "", "Carpeta superior"},
    {"QFileDialog", "Go to the parent directory", "", "Ir a la carpeta superior"},
    {"QFileDialog", "Change to list view mode", "", "Cambiar a vista de lista"},
    {"QFileDialog", "Show &hidden files", "", "Mostrar arc&hivos ocultos"},
    {"QFileDialog", "&Rename", "", "Cambia&r nombre"},
    {"QFileDialog", "Remove", "", "Quitar"},
    {"QFileDialog", "Directories", "", "Carpetas"},
    {"QFileDialog", "Find Directory", "", "Buscar carpeta"},
    {"QFileSystemModel", "Date Modified", "", "Modificado"},
    {"QFileSystemModel", "Invalid filename", "", "Nombre de archivo no válido"},
    {"QFileSystemModel",
     "<b>The name \"%1\" can not be used.</b><p>Try using another name, with fewer characters "
     "or no punctuations marks.",
     "",
     "<b>No se puede usar el nombre «%1».</b><p>Prueba con otro nombre, más corto o sin "
     "signos de puntuación."},
    // The type column; qtbase_es leaves these in English.
    {"QAbstractFileIconProvider", "Folder", "All other platforms", "Carpeta"},
    {"QAbstractFileIconProvider", "Drive", "", "Unidad"},
    {"QAbstractFileIconProvider", "Unknown", "", "Desconocido"},
};

bool iguales(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

class TextosDialogoArchivo : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* contexto, const char* texto, const char* ambito,
                      int) const override {
        for (const TextoPropio& t : kTextos)
            if (iguales(t.contexto, contexto) && iguales(t.original, texto) &&
                iguales(t.ambito, ambito))
                return QString::fromUtf8(t.nuestro);
        return {};
    }
    bool isEmpty() const override { return false; }
};

// Qt's views cut a long file name, and a long file type, with "…" and offer nothing more: the
// whole text is the cell's tooltip, in the list and in the detail view alike.
class TextosEnteros : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& indice, int rol) const override {
        // The file system model's columns are name, size, type and date; size and date show
        // whole.
        if (rol == Qt::ToolTipRole && (indice.column() == 0 || indice.column() == 2))
            return textoAyuda(QIdentityProxyModel::data(indice, Qt::DisplayRole).toString());
        return QIdentityProxyModel::data(indice, rol);
    }
};

// The folder box cuts a long path in its middle where the dialog is narrow; hovering it shows
// the whole path. Read when asked, as the box changes its text in many ways.
class AyudaCarpeta : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::ToolTip)
            if (auto* caja = qobject_cast<QComboBox*>(objeto))
                caja->setToolTip(textoAyuda(caja->currentText()));
        return false;
    }
};

// The folder of the last file a dialog of this run chose.
QString& ultimaCarpeta() {
    static QString carpeta;
    return carpeta;
}

// Qt's dialog opens small, and cuts the name, size, type and date of every file. It opens here
// at most of the size of the application's window and centred on it, inside the screen: on a
// large screen it neither covers the whole of it nor sits in a corner away from the window.
// Where the detail list has room, it shows the size, the type and the date whole and gives the
// name the rest; where it has not, the plain list shows whole names instead of columns of cut
// ones.
void ajustarTamano(QFileDialog* dialogo) {
    // Opened from a sheet, it still follows the application's window, not the sheet's.
    const QWidget* ventana = ventanaDeLaAplicacion(dialogo->parentWidget());
    QScreen* pantalla =
        ventana && ventana->screen() ? ventana->screen() : QGuiApplication::primaryScreen();
    const QRect area = pantalla->availableGeometry();
    const bool junto = ventana && ventana->isVisible();
    const QRect sobre = junto ? ventana->frameGeometry() : area;
    // The frame the window manager puts round the window goes round the dialog too.
    const QSize borde = junto ? ventana->frameGeometry().size() - ventana->size() : QSize();
    // Never smaller than its layout allows, however small the window; then never past the
    // screen.
    const QSize tamano(sobre.width() * 9 / 10,
                       qBound(sobre.height() * 2 / 3, dialogo->sizeHint().height() + borde.height(),
                              sobre.height() * 9 / 10));
    dialogo->resize((tamano - borde).expandedTo(dialogo->minimumSizeHint()));
    acotarAlArea(dialogo, area.size(), borde);
    QRect marco(QPoint(), dialogo->size() + borde);
    marco.moveCenter(sobre.center());
    dialogo->move(dentroDelArea(marco, area));
    const int letra = dialogo->fontMetrics().averageCharWidth();
    if (dialogo->width() < letra * 75) dialogo->setViewMode(QFileDialog::List);
    // Qt names the parts of its dialog; a later Qt without them keeps its own layout.
    if (auto* detalle = dialogo->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* columnas = detalle->header();
        columnas->setStretchLastSection(false);
        columnas->setMinimumSectionSize(letra * 10);
        columnas->setSectionResizeMode(QHeaderView::ResizeToContents);
        columnas->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

// Qt fits the places list to its first entry; the home folder (the user's name) or a place the
// user added may be longer. Once the dialog is laid out, the list is made wide enough for its
// widest entry, up to a quarter of the dialog; a width the user dragged wider stays.
void ensancharLugares(QFileDialog* dialogo) {
    auto* lugares = dialogo->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* division = dialogo->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!lugares || !division || division->count() != 2 || division->widget(0) != lugares) return;
    const int ancho =
        std::min(lugares->sizeHintForColumn(0) + 2 * lugares->frameWidth(), dialogo->width() / 4);
    const QList<int> medidas = division->sizes();
    if (medidas.at(0) < ancho)
        division->setSizes({ancho, std::max(0, medidas.at(0) + medidas.at(1) - ancho)});
}

// The style's pictures on the dialog's tool buttons are dark on a dark window; our symbols take
// the palette's text colour.
void ponerIconos(QFileDialog* dialogo) {
    const std::pair<const char*, const char*> botones[] = {
        {"backButton", "chevron.left"},        {"forwardButton", "chevron.right"},
        {"toParentButton", "arrow.up"},        {"newFolderButton", "folder.badge.plus"},
        {"listModeButton", "square.grid.2x2"}, {"detailModeButton", "list.bullet.rectangle"},
    };
    for (const auto& [nombre, simbolo] : botones)
        if (auto* boton = dialogo->findChild<QToolButton*>(QLatin1String(nombre)))
            boton->setIcon(iconoSimbolo(QLatin1String(simbolo)));
}

} // namespace

QFileDialog* abrirDialogoArchivo(QWidget* padre, const PedidoArchivo& pedido,
                                 const QObject* receptor,
                                 std::function<void(const QString&)> alElegir) {
    const bool guardar = pedido.modo == PedidoArchivo::Modo::guardar;
    auto* dialogo = new QFileDialog(padre ? padre->window() : nullptr, pedido.titulo);
    dialogo->setObjectName(pedido.nombreObjeto);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    // A platform dialog (GTK's, a portal's) would show its own words and, under some themes,
    // Spain's Spanish again; Qt's own dialog is the same on every desktop.
    dialogo->setOption(QFileDialog::DontUseNativeDialog);
    dialogo->setAcceptMode(guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialogo->setFileMode(guardar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Set on the dialog as well as translated, so they hold whatever Qt's source texts become.
    dialogo->setLabelText(QFileDialog::LookIn, QString::fromUtf8(kBuscarEn));
    dialogo->setLabelText(QFileDialog::FileName, QString::fromUtf8(kNombreArchivo));
    dialogo->setLabelText(QFileDialog::FileType, QString::fromUtf8(kTipoArchivo));
    dialogo->setLabelText(QFileDialog::Accept,
                          guardar ? QStringLiteral("&Guardar") : QStringLiteral("&Abrir"));
    dialogo->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    if (!pedido.filtros.isEmpty()) dialogo->setNameFilters(pedido.filtros);
    // Before the columns are set: the views take the model afresh.
    dialogo->setProxyModel(new TextosEnteros(dialogo));
    if (auto* carpeta = dialogo->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
        carpeta->installEventFilter(new AyudaCarpeta(carpeta));
    ajustarTamano(dialogo);
    ponerIconos(dialogo);
    if (!pedido.sufijo.isEmpty()) dialogo->setDefaultSuffix(pedido.sufijo);

    QString carpeta = ultimaCarpeta();
    if (carpeta.isEmpty() || !QDir(carpeta).exists())
        carpeta = QStandardPaths::writableLocation(pedido.carpeta);
    if (carpeta.isEmpty() || !QDir(carpeta).exists()) carpeta = QDir::homePath();
    dialogo->setDirectory(carpeta);
    if (!pedido.nombre.isEmpty()) dialogo->selectFile(pedido.nombre);

    QObject::connect(dialogo, &QFileDialog::fileSelected, receptor,
                     [alElegir = std::move(alElegir)](const QString& ruta) {
                         if (!ruta.isEmpty()) ultimaCarpeta() = QFileInfo(ruta).absolutePath();
                         alElegir(ruta);
                     });
    dialogo->open();
    ensancharLugares(dialogo);
    return dialogo;
}

QTranslator* crearTextosDialogoArchivo(QObject* padre) {
    return new TextosDialogoArchivo(padre);
}
