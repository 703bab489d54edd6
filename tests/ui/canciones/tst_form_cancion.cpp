// The song form: its rules (tempo, tags, save), its choice lists with extra entries, "Usar",
// creating and removing, on the demo church; and the Claude row on the scripted gateway.

#include "EntornoPrueba.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/Estilo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;

namespace {

// Chooses an entry as a user would. Setting the index alone does not emit activated, so the signal
// follows by hand; a text that is not in the list fails the check and returns before anything is
// chosen.
void elegir(QComboBox* lista, const QString& texto) {
    const int i = lista->findText(texto);
    QVERIFY(i >= 0);
    lista->setCurrentIndex(i);
    emit lista->activated(i);
}

// An answer with a value in each field set here, so a test can tell which fields of a song are
// overwritten, which are filled and which are left alone. The expected texts in the tests repeat
// these values, so they change together.
PropuestaCancion propuesta() {
    PropuestaCancion p;
    p.encontrada = true;
    p.titulo = QStringLiteral("Grande es tu fidelidad");
    p.artista = QStringLiteral("Thomas Chisholm");
    p.tono = QStringLiteral("D");
    p.bpm = 76;
    p.compas = QStringLiteral("3/4");
    p.genero = QStringLiteral("Himno");
    // Both tests that use this answer already have a tag in the form, so these are expected not to
    // replace it.
    p.etiquetas = {QStringLiteral("clásico"), QStringLiteral("<b>fe</b>")};
    p.letra = QStringLiteral("[D]Grande es tu [A]fidelidad");
    p.notas = QStringLiteral("Notas de Claude");
    p.youtubeURL = QStringLiteral("https://youtu.be/x");
    p.spotifyURL = QStringLiteral("https://open.spotify.com/x");
    return p;
}

} // namespace

// Most tests drive the form on a demo store, which has no assistant. Those about Claude build a
// live store on a scripted gateway, where the test decides what each request answers and when.
class PruebaFormCancion : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    const QDateTime hoy = QDateTime(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

    // Gives a demo store in which the current user has the wanted role. The role is changed in the
    // data before the store exists, so the store holds it from the beginning.
    std::unique_ptr<Store> demo(RolApp rol = RolApp::admin) {
        DatosIglesia datos = iglesiaDemo(prueba, hoy);
        // Only the member whose id is the user's own changes; the others keep their roles.
        for (Miembro& m : datos.miembros)
            if (m.id == datos.yo) m.rol = rol;
        return storeDemo(prueba, hoy, std::move(datos));
    }

    // A live store on the scripted gateway, the church's assistant settings loaded.
    static void conClaude(StoreVivo& v, bool activo) {
        // The store is started first and the settings are set by hand afterwards, so they apply to
        // a church that is already loaded.
        esperar(v.store->arrancar());
        // A non-empty first field is what makes Claude count as active in these tests; settings
        // without it leave the button hidden.
        v.store->setClaude(AjustesClaude{activo ? QStringLiteral("abcd") : QString(), 0, {}});
        // Requests made while starting are wiped, so a test can compare the whole register with
        // just the calls it caused.
        v.falso->limpiarRegistro();
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("es_MX"))); }

    // An empty optional means no tempo, both for a blank field and for text that is not a whole
    // number.
    void leerBpm_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<std::optional<qint64>>("bpm");
        const std::optional<qint64> nada;
        QTest::newRow("vacío") << "" << nada;
        QTest::newRow("blancos") << "  \t" << nada;
        QTest::newRow("recortado") << " 96 " << std::optional<qint64>(96);
        // A leading sign is accepted and negative values pass as they are: the reader checks that
        // the text is a number, not that it makes a sensible tempo.
        QTest::newRow("más") << "+90" << std::optional<qint64>(90);
        QTest::newRow("menos") << "-4" << std::optional<qint64>(-4);
        QTest::newRow("cero") << "0" << std::optional<qint64>(0);
        QTest::newRow("decimal") << "12.5" << nada;
        QTest::newRow("con texto") << "120 bpm" << nada;
        QTest::newRow("palabra") << "noventa" << nada;
        QTest::newRow("solo signo") << "-" << nada;
        // Only decimal notation counts; the "0x" prefix is not understood as base sixteen.
        QTest::newRow("hexadecimal") << "0x10" << nada;
        // These are digits in Unicode, so a test with QChar::isDigit would accept them; the reader
        // takes only 0 to 9.
        QTest::newRow("dígitos árabes") << "\u0661\u0662" << nada;
        // Unlike the spaces around " 96 ", a line break is not trimmed away, so it spoils the
        // number.
        QTest::newRow("salto de línea") << "90\n" << nada;
        // The largest and smallest 64-bit values still read exactly. One step beyond either, in
        // the last two rows, gives no tempo instead of a wrapped or clamped number.
        QTest::newRow("máximo") << "9223372036854775807"
                                << std::optional<qint64>(std::numeric_limits<qint64>::max());
        QTest::newRow("mínimo") << "-9223372036854775808"
                                << std::optional<qint64>(std::numeric_limits<qint64>::min());
        QTest::newRow("desborda") << "9223372036854775808" << nada;
        QTest::newRow("desborda abajo") << "-9223372036854775809" << nada;
    }
    // The reader is static, so the rule is tested without building a form.
    void leerBpm() {
        QFETCH(QString, texto);
        QFETCH(std::optional<qint64>, bpm);
        QCOMPARE(FormCancion::leerBpm(texto), bpm);
    }

    void reglasDeGuardado() {
        // The text splits at the commas into five pieces, three of them empty. Pieces are trimmed
        // and the empty ones dropped, which leaves two tags.
        QCOMPARE(FormCancion::leerEtiquetas(QStringLiteral(", alabanza ,, rápida ,")),
                 (QStringList{"alabanza", "rápida"}));
        // Repeated tags are kept as written; nothing removes duplicates.
        QCOMPARE(FormCancion::leerEtiquetas(QStringLiteral("a, a")), (QStringList{"a", "a"}));
        QCOMPARE(FormCancion::leerEtiquetas(QStringLiteral(" , \t,")), QStringList{});
        Cancion c;
        c.titulo = QStringLiteral("  ");
        QVERIFY(!FormCancion::tituloValido(c));
        // Only spaces and tabs are trimmed when a title is judged. Two spaces make no title, but a
        // lone line break counts as one.
        c.titulo = QStringLiteral("\n");
        QVERIFY(FormCancion::tituloValido(c));
        c.titulo = QStringLiteral(" Salmo 23 \t");
        c.artista = QStringLiteral("\tRey David ");
        c.notas = QStringLiteral(" nota ");
        // The tempo and the tags arrive as raw text, because the form keeps them as typed until
        // saving. Title and artist are trimmed here, while the notes keep their surrounding
        // spaces.
        const Cancion g = FormCancion::aGuardar(c, QStringLiteral(" 80"), QStringLiteral("x,y"));
        QCOMPARE(g.titulo, QStringLiteral("Salmo 23"));
        QCOMPARE(g.artista, QStringLiteral("Rey David"));
        QCOMPARE(g.notas, QStringLiteral(" nota "));
        QCOMPARE(g.bpm, std::optional<qint64>(80));
        QCOMPARE(g.etiquetas, (QStringList{"x", "y"}));
    }

    void listasConEntradaExtraYUsar() {
        auto store = demo();
        // The song gets a key, a time signature and a genre that the lists do not offer, so each
        // list must add an entry to be able to show it.
        Cancion c = *cancion(*store, QStringLiteral("c-gracia"));
        c.tono = QStringLiteral("C#");
        c.compas = QStringLiteral("7/8");
        c.genero = QStringLiteral("Góspel antiguo");
        FormCancion form(*store, c, false, {}, nullptr);
        auto* tono = form.findChild<QComboBox*>("tono");
        auto* compas = form.findChild<QComboBox*>("compas");
        auto* genero = form.findChild<QComboBox*>("genero");
        // "Sin tono", twelve keys and the extra "C#" make 14. Once a listed entry is chosen the
        // extra one goes, which leaves the 13 checked below.
        QCOMPARE(entradas(tono).size(), 14);
        QCOMPARE(entradas(tono).first(), QStringLiteral("Sin tono"));
        QCOMPARE(tono->currentText(), QStringLiteral("C#"));
        // The five usual signatures keep their order, and the song's own comes after them.
        QCOMPARE(entradas(compas), (QStringList{"4/4", "3/4", "6/8", "2/4", "12/8", "7/8"}));
        QCOMPARE(compas->currentText(), QStringLiteral("7/8"));
        // Two entries beyond the church's genres, one of them the song's unlisted genre.
        QCOMPARE(entradas(genero).size(), 2 + store->datos().generos.size());
        QCOMPARE(genero->currentText(), QStringLiteral("Góspel antiguo"));
        QCOMPARE(form.findChild<CampoTexto*>("bpm")->texto(), QStringLiteral("66"));
        QCOMPARE(form.findChild<CampoTexto*>("etiquetas")->texto(), QStringLiteral("clásico"));

        // Picking a listed key drops the extra entry; "Sin tono" is the empty key.
        elegir(tono, QStringLiteral("Sin tono"));
        QCOMPARE(form.cancion().tono, QString());
        QCOMPARE(entradas(tono).size(), 13);

        auto* otro = form.findChild<QLineEdit*>("otroGenero");
        auto* usar = form.findChild<QPushButton*>("usarGenero");
        QVERIFY(!usar->isEnabled());
        // The spaces around the name are typed on purpose: the genre stored by the button comes
        // out trimmed, and the one between the words stays.
        QTest::keyClicks(otro, QStringLiteral("  Salsa & son  "));
        QVERIFY(usar->isEnabled());
        usar->click();
        QCOMPARE(form.cancion().genero, QStringLiteral("Salsa & son"));
        QCOMPARE(otro->text(), QString());
        // In the list a single & could be read as a shortcut mark, so the shown text doubles it.
        // The song keeps the plain name, and for that reason the shown text must not be copied
        // back into it.
        QCOMPARE(genero->currentText(), QStringLiteral("Salsa && son"));
        // The typed genre belongs to this song alone; using it does not add it to the church's
        // list.
        QVERIFY(!store->datos().generos.contains(QStringLiteral("Salsa & son")));

        // A reload of the genre list keeps the chosen genre.
        store->cambiarDatos([](DatosIglesia& d) {
            d.generos.append(QStringLiteral("Coral"));
            return true;
        });
        // The church's list grew but still lacks this genre, so rebuilding the entries has to put
        // the extra one back and choose it again.
        QCOMPARE(form.cancion().genero, QStringLiteral("Salsa & son"));
        QCOMPARE(genero->currentText(), QStringLiteral("Salsa && son"));
        form.reject();
    }

    void crearGuardaYAbre() {
        auto store = demo();
        // A new song brings only its id and its church; the rest comes from what is typed below.
        Cancion nueva;
        nueva.id = QStringLiteral("n-1");
        nueva.iglesiaID = store->datos().iglesia.id;
        QList<Cancion> creadas;
        // The callback adds to a list of the test, by reference, so the checks below can see how
        // often it ran and with which song.
        auto* form = new FormCancion(
            *store, nueva, true, [&](const Cancion& c) { creadas.append(c); }, nullptr);
        // A QPointer turns null when its object is destroyed, so it can show that a form without a
        // parent deletes itself after closing.
        QPointer<FormCancion> vivo(form);
        form->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->titulo(), QStringLiteral("Nueva canción"));
        QCOMPARE(form->botonGuardar()->text(), QStringLiteral("Crear"));
        // A song that is not in the library yet has nothing to remove, so the button does not
        // exist at all.
        QVERIFY(!form->findChild<QPushButton*>("quitarCancion"));
        QVERIFY(!form->filaClaude()); // demo: no assistant
        auto* titulo = form->findChild<CampoTexto*>("titulo");
        QTRY_VERIFY(titulo->campo()->hasFocus());
        // An empty title blocks saving, and typing one enables the button without leaving the
        // field.
        QVERIFY(!form->botonGuardar()->isEnabled());
        QTest::keyClicks(titulo->campo(), QStringLiteral("  Aleluya  "));
        QVERIFY(form->botonGuardar()->isEnabled());
        // The field is emptied first, so it ends up with just what is typed next.
        form->findChild<CampoTexto*>("bpm")->campo()->setText(QString());
        // The field drops the "+" and the "x" as they are typed, so 90 remains. It is stricter
        // than the reader of the tempo, which accepts "+90".
        QTest::keyClicks(form->findChild<CampoTexto*>("bpm")->campo(), QStringLiteral("+9x0"));
        // The tempo field keeps only the digits it can hold.
        QCOMPARE(form->findChild<CampoTexto*>("bpm")->texto(), QStringLiteral("90"));
        QTest::keyClicks(form->findChild<CampoTexto*>("etiquetas")->campo(),
                         QStringLiteral("a, ,b"));
        auto* letra = form->findChild<QPlainTextEdit*>("letra");
        QTest::keyClicks(letra, QStringLiteral("G"));
        // In the lyrics Return starts a new line; it must not save the sheet as it does in a
        // one-line field.
        QTest::keyClick(letra, Qt::Key_Return);
        QTest::keyClicks(letra, QStringLiteral("Hola"));
        elegir(form->findChild<QComboBox*>("genero"), QStringLiteral("Himno"));
        form->botonGuardar()->click();
        asentar();
        QVERIFY(!vivo);
        // The callback runs exactly once, with the same song that the store now holds, already
        // trimmed and with its tags split.
        QCOMPARE(creadas.size(), 1);
        const Cancion guardada = *cancion(*store, QStringLiteral("n-1"));
        QCOMPARE(creadas.first(), guardada);
        QCOMPARE(guardada.titulo, QStringLiteral("Aleluya"));
        QCOMPARE(guardada.bpm, std::optional<qint64>(90));
        QCOMPARE(guardada.etiquetas, (QStringList{"a", "b"}));
        QCOMPARE(guardada.letra, QStringLiteral("G\nHola"));
        QCOMPARE(guardada.genero, QStringLiteral("Himno"));
    }

    // Typing a key in the key list picks exactly that key, not a flat one that starts with the
    // same letter; keys typed quickly build up ("Ab"); with the list open too. Enter in a
    // one-line field then saves the song with that key.
    void tonoTecleadoYEnterGuarda_data() {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<bool>("abierta");
        QTest::addColumn<QString>("tono");
        QTest::newRow("A") << "A" << false << "A";
        QTest::newRow("E") << "E" << false << "E";
        QTest::newRow("D") << "D" << false << "D";
        QTest::newRow("minúscula") << "d" << false << "D";
        QTest::newRow("Ab") << "Ab" << false << "Ab";
        QTest::newRow("F#") << "F#" << false << "F#";
        // The entry for no key is reached by its visible text, "Sin tono", but its data is empty;
        // the test compares data, not text.
        QTest::newRow("sin tono") << "S" << false << "";
        QTest::newRow("A, lista abierta") << "A" << true << "A";
    }
    void tonoTecleadoYEnterGuarda() {
        QFETCH(QString, tecleado);
        QFETCH(bool, abierta);
        QFETCH(QString, tono);
        auto store = demo();
        Cancion c = store->datos().canciones.first();
        // The song starts in C, which none of the rows expects, so a key press that the list
        // ignored would fail.
        c.tono = QStringLiteral("C");
        auto* form = new FormCancion(*store, c, false, {}, nullptr);
        QPointer<FormCancion> vivo(form);
        form->mostrar();
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto* lista = form->findChild<QComboBox*>("tono");
        lista->setFocus();
        QTRY_VERIFY(lista->hasFocus());
        if (abierta) {
            // With the list open the keys go to the popup's view instead of the combo box, and
            // Return is needed to accept the choice and close it.
            lista->showPopup();
            QTRY_VERIFY(lista->view()->isVisible());
            QTest::keyClicks(lista->view(), tecleado);
            QTest::keyClick(lista->view(), Qt::Key_Return);
            QTRY_VERIFY(!lista->view()->isVisible());
        } else {
            QTest::keyClicks(lista, tecleado);
        }
        QCOMPARE(lista->currentData().toString(), tono);
        QTest::keyClicks(form->findChild<CampoTexto*>("artista")->campo(), QStringLiteral("x"));
        // The save is asked for from another field, so it also shows that the chosen key survives
        // moving on from the list.
        QTest::keyClick(form->findChild<CampoTexto*>("artista")->campo(), Qt::Key_Return);
        asentar();
        QVERIFY(!vivo);
        QCOMPARE(cancion(*store, c.id)->tono, tono);
    }

    // Tab walks every field of the sheet, through the lyrics and the notes and out of them, to
    // its buttons and round again, typing nothing; a tab pasted into the lyrics stays there and
    // is saved.
    void tabRecorreLaHojaYSaleDeLaLetra() {
        auto store = demo();
        const Cancion c = *cancion(*store, QStringLiteral("c-gracia"));
        // With empty lyrics, pasting in front of the existing text further down would prove
        // little.
        QVERIFY(!c.letra.isEmpty());
        auto* form = new FormCancion(*store, c, false, {}, nullptr);
        QPointer<FormCancion> vivo(form);
        form->mostrar();
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto* letra = form->findChild<QPlainTextEdit*>("letra");
        auto* notas = form->findChild<QPlainTextEdit*>("notas");
        // The form itself says which fields it has and in what order, so a field added to the
        // sheet is covered here only if this list includes it.
        const QList<QWidget*> campos = form->campos();
        QVERIFY(campos.contains(letra));
        QVERIFY(campos.contains(notas));
        QTRY_COMPARE(QApplication::focusWidget(), campos.first());
        // The focus begins on the first field, so the first Tab leads to the second. After the
        // last field come Cancel and Save, and the final Tab must return to the first.
        QList<QWidget*> esperados = campos.mid(1);
        esperados << form->botonCancelar() << form->botonGuardar() << campos.first();
        QList<QWidget*> recorridos;
        for (qsizetype i = 0; i < esperados.size(); ++i) {
            // The key goes to whichever widget holds the focus at that moment. Sending it to a
            // fixed widget would test one step over and over.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            recorridos << QApplication::focusWidget();
        }
        QCOMPARE(recorridos, esperados);
        // In a plain text editor Tab normally inserts a tab character. Unchanged texts show that
        // here it only moved the focus.
        QCOMPARE(letra->toPlainText(), c.letra);
        QCOMPARE(notas->toPlainText(), c.notas);
        // Shift+Tab leaves the lyrics backwards.
        letra->setFocus();
        QTRY_VERIFY(letra->hasFocus());
        QTest::keyClick(letra, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), campos.at(campos.indexOf(letra) - 1));

        QGuiApplication::clipboard()->setText(QStringLiteral("\tIntro"));
        letra->setFocus();
        QTRY_VERIFY(letra->hasFocus());
        // Ctrl+Home takes the cursor to the very start, so the pasted text lands in front of the
        // first line.
        QTest::keyClick(letra, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(letra, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(letra->toPlainText(), QStringLiteral("\tIntro") + c.letra);
        form->botonGuardar()->click();
        asentar();
        QVERIFY(!vivo);
        // Saving does not trim the lyrics: the tab at the beginning reaches the store.
        QCOMPARE(cancion(*store, c.id)->letra, QStringLiteral("\tIntro") + c.letra);
    }

    // Removing a song is open to leaders and administrators but not to a "colaborador".
    void quitarSoloParaLideres_data() {
        QTest::addColumn<RolApp>("rol");
        QTest::addColumn<bool>("puede");
        QTest::newRow("colaborador") << RolApp::colaborador << false;
        QTest::newRow("líder") << RolApp::lider << true;
        QTest::newRow("admin") << RolApp::admin << true;
    }
    void quitarSoloParaLideres() {
        QFETCH(RolApp, rol);
        QFETCH(bool, puede);
        auto store = demo(rol);
        const Cancion c = *cancion(*store, QStringLiteral("c-gracia"));
        auto* form = new FormCancion(*store, c, false, {}, nullptr);
        QPointer<FormCancion> vivo(form);
        form->mostrar();
        QCOMPARE(form->botonGuardar()->text(), QStringLiteral("Guardar"));
        auto* quitar = form->findChild<QPushButton*>("quitarCancion");
        // Without permission the button is missing, not merely disabled.
        QCOMPARE(quitar != nullptr, puede);
        if (!puede) {
            form->reject();
            asentar();
            return;
        }
        // The question names the title as typed; the unsaved edit is dropped.
        auto* titulo = form->findChild<CampoTexto*>("titulo");
        titulo->campo()->clear();
        QTest::keyClicks(titulo->campo(), QStringLiteral(" <b>Gracia</b> "));
        // The click returns while the question is still open, so the box must not block; that lets
        // the test read it and answer.
        quitar->click();
        QMessageBox* pregunta = form->preguntaArchivar();
        QVERIFY(pregunta);
        // The spaces inside the quotation marks come from the typed title, which is shown
        // untrimmed.
        QCOMPARE(pregunta->text(), QStringLiteral("¿Quitar « <b>Gracia</b> » de la biblioteca?"));
        // With QMessageBox's default format, text that looks like markup would be rendered; as
        // plain text the tags stay visible as typed.
        QCOMPARE(pregunta->textFormat(), Qt::PlainText);
        pregunta->findChild<QPushButton*>("confirmarQuitar")->click();
        asentar();
        QVERIFY(!vivo);
        QVERIFY(!cancion(*store, QStringLiteral("c-gracia")));
    }

    // Checks how an answer merges into what is typed. Title, artist, time signature and lyrics
    // replace what is there; key, notes, genre, links, tempo and tags only fill a place that is
    // empty.
    void aplicar() {
        Cancion c;
        c.titulo = QStringLiteral("grande es");
        c.tono = QStringLiteral("C");
        c.notas = QStringLiteral(" ");
        c.compas = QStringLiteral("4/4");
        QString bpm = QStringLiteral("  ");
        QString etiquetas = QStringLiteral("mía");
        FilaClaudeCancion::aplicar(propuesta(), c, bpm, etiquetas);
        QCOMPARE(c.titulo, QStringLiteral("Grande es tu fidelidad"));
        QCOMPARE(c.artista, QStringLiteral("Thomas Chisholm"));
        QCOMPARE(c.compas, QStringLiteral("3/4"));
        QCOMPARE(c.letra, QStringLiteral("[D]Grande es tu [A]fidelidad"));
        QCOMPARE(c.tono, QStringLiteral("C"));       // kept: not empty
        QCOMPARE(c.notas, QStringLiteral(" "));      // kept: not empty, untrimmed test
        QCOMPARE(c.genero, QStringLiteral("Himno")); // filled: was empty
        QCOMPARE(c.youtubeURL, QStringLiteral("https://youtu.be/x"));
        // A tempo of two spaces counts as empty and is filled, while the single space in the notes
        // above counted as content.
        QCOMPARE(bpm, QStringLiteral("76"));
        QCOMPARE(etiquetas, QStringLiteral("mía"));

        // Empty values of a proposal overwrite nothing.
        PropuestaCancion vacia;
        // The song is already full from the first merge, so an empty value that overwrote
        // something would show as a difference.
        const Cancion antes = c;
        QString b2 = QString(), e2 = QString();
        FilaClaudeCancion::aplicar(vacia, c, b2, e2);
        QCOMPARE(c, antes);
        QCOMPARE(b2, QString());
        QCOMPARE(e2, QString());
    }

    void claudeCompletaYDeshace() {
        // This test has an environment of its own instead of the shared one, so the live store and
        // its scripted answers stay within it.
        EntornoPrueba entorno;
        StoreVivo v(entorno);
        conClaude(v, true);
        Cancion c;
        c.id = QStringLiteral("n-1");
        c.titulo = QStringLiteral(" grande es ");
        c.letra = QStringLiteral("Grande es tu fidelidad");
        auto* form = new FormCancion(*v.store, c, true, {}, nullptr);
        form->mostrar();
        FilaClaudeCancion* fila = form->filaClaude();
        QVERIFY(fila);
        auto* boton = fila->findChild<QPushButton*>("completarClaude");
        auto* deshacer = fila->findChild<QPushButton*>("deshacerClaude");
        QVERIFY(boton->isVisible());
        QVERIFY(boton->isEnabled());
        QVERIFY(!deshacer->isVisible());

        // The gate holds the answer back until the test opens it. Without it the answer could land
        // before the waiting text and the disabled button were checked.
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("completarCancion", G{.compuerta = compuerta, .valor = propuesta()});
        boton->click();
        QVERIFY(fila->trabajando());
        QCOMPARE(boton->text(), QStringLiteral("Claude está buscando la canción…"));
        QVERIFY(!boton->isEnabled());
        // The user edits while waiting: the snapshot is taken when the answer lands.
        form->findChild<CampoTexto*>("bpm")->campo()->setText(QString());
        QTest::keyClicks(form->findChild<CampoTexto*>("etiquetas")->campo(), QStringLiteral("x"));
        compuerta->abrir();
        QTRY_VERIFY(!fila->trabajando());
        // The request carries what the form held at the click: the title trimmed, no artist, and
        // the lyrics. Exactly one call was made.
        QCOMPARE(v.falso->registro(),
                 QStringList{"completarCancion(ig-a, grande es, , Grande es tu fidelidad)"});
        QCOMPARE(form->findChild<CampoTexto*>("titulo")->texto(),
                 QStringLiteral("Grande es tu fidelidad"));
        QCOMPARE(form->findChild<CampoTexto*>("bpm")->texto(), QStringLiteral("76"));
        // The tempo was emptied during the wait and is therefore filled; the tag typed in the
        // meantime is content and stays.
        QCOMPARE(form->findChild<CampoTexto*>("etiquetas")->texto(), QStringLiteral("x"));
        QCOMPARE(form->findChild<QPlainTextEdit*>("letra")->toPlainText(), propuesta().letra);
        QCOMPARE(form->findChild<QComboBox*>("compas")->currentText(), QStringLiteral("3/4"));
        QCOMPARE(fila->findChild<QLabel*>("avisoClaude")->text(),
                 QStringLiteral("Claude llenó los datos. Revísalos antes de guardar: puede "
                                "equivocarse."));
        QVERIFY(deshacer->isVisible());

        deshacer->click();
        // Undo returns to the moment just before the answer was applied, not to the click: the
        // title has its spaces again, the tag typed while waiting is still there and the tempo is
        // empty.
        QCOMPARE(form->cancion().titulo, QStringLiteral(" grande es "));
        QCOMPARE(form->findChild<QPlainTextEdit*>("letra")->toPlainText(), c.letra);
        QCOMPARE(form->findChild<CampoTexto*>("etiquetas")->texto(), QStringLiteral("x"));
        QCOMPARE(form->findChild<CampoTexto*>("bpm")->texto(), QString());
        QVERIFY(!deshacer->isVisible());
        QVERIFY(!fila->aviso());

        // A failure shows the assistant's message; a later answer after the form closed
        // touches nothing.
        v.falso->guionar("completarCancion", G{.error = ServidorFalso::fallo("Sin créditos.")});
        boton->click();
        QTRY_VERIFY(!fila->trabajando());
        QCOMPARE(fila->error(), std::optional<QString>(QStringLiteral("Sin créditos.")));
        QVERIFY(fila->findChild<QLabel*>("errorClaude")->isVisible());
        // The hint and the error in the callout style.
        for (const char* nombre : {"avisoClaude", "errorClaude"})
            QCOMPARE(fila->findChild<QLabel*>(nombre)->font().pointSizeF(),
                     Estilo::fuente(Estilo::Texto::callout).pointSizeF());

        auto otra = std::make_shared<Compuerta>();
        v.falso->guionar("completarCancion", G{.compuerta = otra, .valor = propuesta()});
        boton->click();
        // The form closes with a request still pending. The gate opens only after that, so the
        // answer arrives when its form is gone, and the last line gives the event loop time to
        // deliver it.
        form->reject();
        asentar();
        otra->abrir();
        girar(50);
    }

    // An empty text means that no notice is shown. Administrators read the same advice whether or
    // not the settings have loaded; a leader sees nothing until they have.
    void claudeSinClave_data() {
        QTest::addColumn<RolApp>("rol");
        QTest::addColumn<bool>("cargado");
        QTest::addColumn<QString>("texto");
        const QString admin = QStringLiteral(
            "Activa Claude en Personas › Iglesia para completar canciones con título y artista.");
        QTest::newRow("admin cargado") << RolApp::admin << true << admin;
        QTest::newRow("admin sin cargar") << RolApp::admin << false << admin;
        QTest::newRow("líder cargado")
            << RolApp::lider << true
            << "Un administrador puede activar Claude para completar canciones.";
        QTest::newRow("líder sin cargar") << RolApp::lider << false << "";
    }
    void claudeSinClave() {
        QFETCH(RolApp, rol);
        QFETCH(bool, cargado);
        QFETCH(QString, texto);
        EntornoPrueba entorno;
        StoreVivo v(entorno);
        DatosIglesia datos = StoreVivo::iglesia(QStringLiteral("ig-a"));
        // The role is changed in the data the gateway will serve, before the store starts and
        // reads it.
        datos.miembros.first().rol = rol;
        v.falso->datosDe.insert(QStringLiteral("ig-a"), datos);
        esperar(v.store->arrancar());
        // Loading on show finds no settings row unless the test set them.
        auto compuerta = std::make_shared<Compuerta>();
        // The answer about the settings is held back, so the "sin cargar" rows are checked while
        // the settings are still unknown.
        v.falso->siempre("ajustesClaude", G{.compuerta = compuerta});
        // Empty settings are not the same as none: they mean the settings are known and Claude is
        // off.
        if (cargado) v.store->setClaude(AjustesClaude{});
        FormCancion form(*v.store, Cancion(), true, {}, nullptr);
        form.show();
        asentar();
        FilaClaudeCancion* fila = form.filaClaude();
        // In all four rows Claude is not active, so the button to complete the song stays hidden
        // and only the notice varies.
        QVERIFY(!fila->findChild<QPushButton*>("completarClaude")->isVisible());
        auto* sinClave = fila->findChild<QLabel*>("sinClaveClaude");
        QCOMPARE(sinClave->isVisible(), !texto.isEmpty());
        if (!texto.isEmpty()) QCOMPARE(sinClave->text(), texto);
        // The notice goes with the sparkles symbol, in the callout style.
        auto* chispas = fila->findChild<QLabel*>("simboloSinClave");
        QVERIFY(chispas);
        QCOMPARE(chispas->isVisible(), !texto.isEmpty());
        QVERIFY(!chispas->pixmap().isNull());
        QCOMPARE(sinClave->font().pointSizeF(),
                 Estilo::fuente(Estilo::Texto::callout).pointSizeF());
        // Showing the form asks for the settings once if they are missing, and not at all if the
        // store already has them.
        QCOMPARE(v.falso->llamadas("ajustesClaude").size(), cargado ? 0 : 1);
        // The held request is released before the test ends, so that it can finish while the store
        // and the form still exist.
        compuerta->abrir();
        girar();
    }
};

// The forms are real windows that take focus and use the clipboard, so this main creates a full
// QApplication before running the slots.
QTEST_MAIN(PruebaFormCancion)
#include "tst_form_cancion.moc"
