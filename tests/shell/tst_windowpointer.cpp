/*
 * Tests WindowPointer, which sets a window's mouse pointer from a kind (default, busy or custom)
 * and from hover rules registered with arrowOver and handOver. HoverWindow builds a small window
 * whose widgets carry object names, so data rows can pick them by name. Hover is driven two ways:
 * by sending enter events down the parent chain without showing the window, and by showing it and
 * really moving the mouse. Both ways must give the same kind and cursor shape. Further cases check
 * BusyPointer's scope, loading a .CUR picture from disk including failed loads, and finding the
 * pointer from its window.
 */
#include "windowpointer.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

namespace {

// The change window's layout in small: a frame holding a text field, a label and a drop-down list.
struct HoverWindow {
    QWidget window;
    QGroupBox* frame = new QGroupBox(&window);
    QLineEdit* text = new QLineEdit(frame);
    QLabel* label = new QLabel(QStringLiteral("Server"), frame);
    QComboBox* combo = new QComboBox(frame);
    QPushButton* button = new QPushButton(QStringLiteral("Next >"), &window);
    QTreeWidget* list = new QTreeWidget(&window);
    // Parented to the window, which is how WindowPointer::of finds it and why it is destroyed with
    // the window.
    WindowPointer* pointer = new WindowPointer(&window);

    HoverWindow()
    {
        window.resize(500, 300);
        frame->setObjectName(QStringLiteral("Frame1"));
        text->setObjectName(QStringLiteral("Text1"));
        label->setObjectName(QStringLiteral("Label1"));
        combo->setObjectName(QStringLiteral("Combo1"));
        button->setObjectName(QStringLiteral("PushButton3"));
        list->setObjectName(QStringLiteral("ListView1"));
        frame->setGeometry(10, 10, 240, 200);
        text->setGeometry(10, 30, 150, 22);
        label->setGeometry(10, 70, 150, 22);
        combo->setGeometry(10, 110, 150, 22);
        list->setGeometry(260, 10, 230, 200);
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Customers")}));
        button->setGeometry(260, 230, 120, 40);
        // The label and the drop-down list get no rule, so hovering them must leave the current
        // pointer as it is.
        pointer->arrowOver({frame, text, list});
        pointer->handOver({button});
    }
    // The top-level window has no object name, so "window" is special-cased; every other name is
    // found among its children.
    QWidget* byName(const QString& name) { return name == "window" ? &window : window.findChild<QWidget*>(name); }
};

// A 16 x 16 cursor file, 32 bits per pixel, with the given hot spot.
QByteArray CursorFile(quint16 hotX, quint16 hotY)
{
    constexpr int side = 16;
    constexpr int pixelBytes = side * side * 4;
    constexpr int maskBytes = side * 4;
    // Directory header, one entry, bitmap header, pixels and mask: 6 + 16 + 40 + 1024 + 64 = 1150
    // bytes, zero-filled first.
    QByteArray data(6 + 16 + 40 + pixelBytes + maskBytes, '\0');
    auto* p = reinterpret_cast<uchar*>(data.data());
    qToLittleEndian<quint16>(2, p + 2);
    qToLittleEndian<quint16>(1, p + 4);
    uchar* entry = p + 6;
    entry[0] = side;
    entry[1] = side;
    qToLittleEndian<quint16>(hotX, entry + 4);
    qToLittleEndian<quint16>(hotY, entry + 6);
    qToLittleEndian<quint32>(40 + pixelBytes + maskBytes, entry + 8);
    // The image data begins at offset 22, right after the 6-byte header and the 16-byte entry.
    qToLittleEndian<quint32>(22, entry + 12);
    uchar* header = p + 22;
    qToLittleEndian<quint32>(40, header);
    qToLittleEndian<qint32>(side, header + 4);
    // The height is doubled because a cursor's bitmap header counts the colour rows and the mask
    // rows together.
    qToLittleEndian<qint32>(side * 2, header + 8);
    qToLittleEndian<quint16>(1, header + 12);
    qToLittleEndian<quint16>(32, header + 14);
    qToLittleEndian<quint32>(pixelBytes + maskBytes, header + 20);
    // All 256 pixels get the same value, and the mask stays zero.
    for (int i = 0; i < side * side; ++i)
        qToLittleEndian<quint32>(0xff000000u, header + 40 + i * 4);
    return data;
}

} // namespace

class TestWindowPointer : public QObject {
    Q_OBJECT

private slots:
    void hoverRules_data();
    void hoverRules();
    void busyPointerForItsScope();
    void customPicture_data();
    void customPicture();
    void foundFromTheWindow();
};

void TestWindowPointer::hoverRules_data()
{
    QTest::addColumn<QString>("delivery");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");

    // Kinds are stored as ints because the data columns are int.
    const int arrow = int(PointerKind::Default);
    const int busy = int(PointerKind::Busy);
    const int hand = int(PointerKind::Custom);
    // Every case runs twice, once for each way of delivering the hover.
    for (const QString delivery : {QStringLiteral("enter"), QStringLiteral("move")}) {
        auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s: %s", qPrintable(delivery), name); };
        row("hand over the button") << delivery << "PushButton3" << arrow << hand;
        row("arrow over a text field") << delivery << "Text1" << hand << arrow;
        row("arrow over the list") << delivery << "ListView1" << hand << arrow;
        row("arrow over the frame") << delivery << "Frame1" << hand << arrow;
        row("arrow over the window") << delivery << "window" << hand << arrow;
        row("label leaves the hand") << delivery << "Label1" << hand << hand;
        row("drop-down list leaves the hand") << delivery << "Combo1" << hand << hand;
        // A busy pointer is not replaced by any hover rule.
        row("hourglass stays over the button") << delivery << "PushButton3" << busy << busy;
        row("hourglass stays over the window") << delivery << "window" << busy << busy;
    }
}

void TestWindowPointer::hoverRules()
{
    QFETCH(QString, delivery);
    QFETCH(QString, target);
    QFETCH(int, start);
    QFETCH(int, expected);

    HoverWindow w;
    QWidget* over = w.byName(target);
    QVERIFY(over);
    // A point on the widget itself, clear of its children (the frame's children sit on the left).
    QPoint point = over->rect().center();
    // (490, 290) lies below the list and right of the button; (200, 190) lies right of the frame's
    // children, which end at x 160, and below the drop-down, which ends at y 132.
    if (over == &w.window)
        point = QPoint(490, 290);
    else if (over == w.frame)
        point = QPoint(200, 190);

    if (delivery == "enter") {
        w.pointer->set(PointerKind(start));
        // Entering a widget from outside the window enters every widget on the way down to it.
        QList<QWidget*> chain;
        // Outermost first, the order in which real enter events arrive.
        for (QWidget* widget = over; widget; widget = widget->parentWidget())
            chain.prepend(widget);
        const QPoint inWindow = over->mapTo(&w.window, point);
        for (QWidget* widget : chain) {
            // Each event carries the point in that widget's own coordinates, in the window's, and
            // on the screen.
            QEnterEvent event(widget->mapFrom(&w.window, inWindow), inWindow, over->mapToGlobal(point));
            QCoreApplication::sendEvent(widget, &event);
        }
    } else {
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Showing the window under the pointer already enters it; start from here.
        QCoreApplication::processEvents();
        w.pointer->set(PointerKind(start));
        QTest::mouseMove(over, point);
        QCoreApplication::processEvents();
    }
    QCOMPARE(int(w.pointer->kind()), expected);
    // No custom picture is loaded here, so the hand kind shows the plain arrow just as the default
    // kind does; only busy changes the shape.
    const Qt::CursorShape shape = expected == int(PointerKind::Busy) ? Qt::WaitCursor : Qt::ArrowCursor;
    QCOMPARE(w.window.cursor().shape(), shape);
}

void TestWindowPointer::busyPointerForItsScope()
{
    HoverWindow w;
    w.pointer->set(PointerKind::Custom);
    {
        BusyPointer busy(w.pointer);
        QCOMPARE(w.pointer->kind(), PointerKind::Busy);
        QCOMPARE(w.window.cursor().shape(), Qt::WaitCursor);
    }
    // Leaving the scope restores Default, not the Custom kind that was set before.
    QCOMPARE(w.pointer->kind(), PointerKind::Default);
    QCOMPARE(w.window.cursor().shape(), Qt::ArrowCursor);
}

void TestWindowPointer::customPicture_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QPoint>("hotSpot");

    QTest::newRow("cursor file") << CursorFile(5, 9) << true << QPoint(5, 9);
    QTest::newRow("hot spot in the corner") << CursorFile(15, 0) << true << QPoint(15, 0);
    QTest::newRow("garbage") << QByteArray("not a cursor at all, just some text to fill the header") << false << QPoint();
    // Keeps the header and entry but cuts off the bitmap.
    QTest::newRow("truncated cursor") << CursorFile(5, 9).left(30) << false << QPoint();
    // Empty content means no file is written at all.
    QTest::newRow("missing file") << QByteArray() << false << QPoint();
}

void TestWindowPointer::customPicture()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QFETCH(QPoint, hotSpot);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HAND-M.CUR"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    HoverWindow w;
    // A picture loaded earlier must not survive a failed load.
    const QString earlier = dir.filePath(QStringLiteral("earlier.cur"));
    QFile earlierFile(earlier);
    QVERIFY(earlierFile.open(QIODevice::WriteOnly));
    earlierFile.write(CursorFile(1, 1));
    earlierFile.close();
    // A good picture is loaded first, so a failed load must be seen to clear it.
    QVERIFY(w.pointer->loadCustomPicture(earlier));

    QCOMPARE(w.pointer->loadCustomPicture(path), loads);
    // hasCustomPicture follows the most recent load only.
    QCOMPARE(w.pointer->hasCustomPicture(), loads);
    w.pointer->set(PointerKind::Custom);
    if (loads) {
        // A loaded picture gives a 16x16 bitmap cursor using the file's hot spot.
        QCOMPARE(w.window.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(w.window.cursor().hotSpot(), hotSpot);
        QCOMPARE(w.window.cursor().pixmap().size(), QSize(16, 16));
    } else {
        // After a failed load, the custom kind falls back to the arrow.
        QCOMPARE(w.window.cursor().shape(), Qt::ArrowCursor);
    }
}

void TestWindowPointer::foundFromTheWindow()
{
    HoverWindow w;
    QCOMPARE(WindowPointer::of(&w.window), w.pointer);
    QWidget other;
    // A window without a pointer child yields null.
    QCOMPARE(WindowPointer::of(&other), nullptr);
}

QTEST_MAIN(TestWindowPointer)
#include "tst_windowpointer.moc"
