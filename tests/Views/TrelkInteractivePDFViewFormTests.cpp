// Filling in form fields on the canvas with the select tool, and the values in the saved file.
// Choice fields open their list or take clicks on their rows; signature fields are left alone.

#include "PDF/PDFFormWidget.h"
#include "Support/FormPDFs.h"
#include "Support/HandMadePDF.h"
#include "Support/TestDocuments.h"
#include "Views/CanvasTestHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace trelk;
using trelk::test::CanvasHarness;

namespace {

// One letter page with a text field "name" (100, 600)-(400, 630), a check box "agree"
// (100, 500)-(120, 520) and a read-only text field "locked" (100, 400)-(400, 430).
QByteArray formPDF()
{
    using test::streamObject;
    // The objects take numbers from 1 in the order listed, as their references show: 4 is "name",
    // 5 is "agree", 6 the Helvetica font, 7 and 8 the check box's Yes and Off looks, and 9 is
    // "locked". /Ff 1 is the read-only field flag, and "agree" starts off because both its /V and
    // its /AS are /Off.
    return test::assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 9 0 R] /DA (/Helv 0 Tf 0 g)"
        " /DR << /Font << /Helv 6 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 9 0 R] /Resources << >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [100 600 400 630] /P 3 0 R /F 4"
        " /DA (/Helv 14 Tf 0 g) /V () >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [100 500 120 520] /P 3 0 R /F 4 /V /Off /AS /Off"
        " /MK << /CA (4) >> /AP << /N << /Yes 7 0 R /Off 8 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "q 0 g 4 4 12 12 re f Q"),
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (locked) /Ff 1 /Rect [100 400 400 430] /P 3 0 R /F 4"
        " /DA (/Helv 12 Tf 0 g) /V (Fixed) >>",
    });
}

} // namespace

TEST(PDFFormWidgetTest, ReadsTheFieldsOfAPage)
{
    auto document = PDFDocument::fromData(formPDF());
    ASSERT_TRUE(document);
    // The three widgets come in the order name, agree, locked, which is the order that both the
    // page's /Annots and the form's /Fields give.
    const std::vector<PDFFormWidget> widgets = document->pageAtIndex(0).formWidgets();
    ASSERT_EQ(widgets.size(), 3u);
    EXPECT_EQ(widgets[0].kind, PDFFormWidget::Kind::text);
    EXPECT_EQ(widgets[0].fieldName, "name");
    // Bounds are the /Rect as x, y, width, height in page space: [100 600 400 630] gives width 400
    // - 100 = 300 and height 630 - 600 = 30.
    EXPECT_EQ(widgets[0].bounds, QRectF(100, 600, 300, 30));
    // The size 14 comes from the widget's own /DA, not from the 0 in the form-wide /DA.
    EXPECT_DOUBLE_EQ(widgets[0].fontSize, 14);
    EXPECT_EQ(widgets[1].kind, PDFFormWidget::Kind::checkBox);
    EXPECT_FALSE(widgets[1].isChecked);
    EXPECT_TRUE(widgets[2].isReadOnly);
    EXPECT_EQ(widgets[2].value, "Fixed");
    // (50, 50) lies outside every /Rect, so the lookup gives no widget; (110, 510) falls inside
    // agree's [100 500 120 520].
    EXPECT_FALSE(document->pageAtIndex(0).formWidgetAt(QPointF(50, 50)).has_value());
    EXPECT_EQ(document->pageAtIndex(0).formWidgetAt(QPointF(110, 510))->fieldName, "agree");
}

TEST(CanvasFormTest, FieldsFilledOnTheCanvasAreSaved)
{
    CanvasHarness harness(PDFDocument::fromData(formPDF()), 0);
    // Clicks below reach the form through the select tool, so the harness must start with it
    // active.
    ASSERT_EQ(harness.session().activeTool(), MarkupTool::select);

    // The check box turns on with a click and is not selected as a mark.
    harness.click(QPointF(110, 510));
    EXPECT_TRUE(harness.view()->selectedAnnotation().isNull());
    EXPECT_TRUE(harness.page().formWidgetAt(QPointF(110, 510))->isChecked);
    // Ticking the box is enough to mark the session as changed, before any save.
    EXPECT_TRUE(harness.session().isDirty());

    // A text field opens an editor over the field; Return puts the text in.
    harness.click(QPointF(200, 615));
    // qobject_cast gives null when the editor is not a line edit, and the assert then stops the
    // test before the editor is used.
    auto* editor = qobject_cast<QLineEdit*>(harness.view()->formFieldEditor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Ada Lovelace"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Pending events are handled here so that the editor has closed after Return before the checks
    // run.
    QApplication::processEvents();
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_EQ(harness.page().formWidgetAt(QPointF(200, 615))->value, "Ada Lovelace");

    // Escape leaves the field as it was; a read-only field opens nothing.
    harness.click(QPointF(200, 615));
    // A second click on the filled field opens a fresh editor.
    ASSERT_NE(harness.view()->formFieldEditor(), nullptr);
    QTest::keyClicks(harness.view()->formFieldEditor(), QStringLiteral(" junk"));
    QTest::keyClick(harness.view()->formFieldEditor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(harness.page().formWidgetAt(QPointF(200, 615))->value, "Ada Lovelace");
    // (200, 415) lies inside "locked", which its /Ff 1 keeps read-only.
    harness.click(QPointF(200, 415));
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("filled.pdf"));
    ASSERT_TRUE(harness.session().saveAs(path));
    // The check box's value comes back as the name /Yes, the on state in its /AP, and the
    // untouched read-only field keeps "Fixed".
    const std::map<QString, QString> values = test::qpdfFieldValues(path);
    EXPECT_EQ(values.at("name"), "Ada Lovelace");
    EXPECT_EQ(values.at("agree"), "/Yes");
    EXPECT_EQ(values.at("locked"), "Fixed");
    // The filled value is drawn in the field.
    EXPECT_TRUE(TestDocuments::extractedText(path).contains("Ada Lovelace"));
}

namespace {

// Returns a fresh copy read from the page, so callers ask again after each change rather than hold
// an old one. `occurrence` skips earlier widgets of the same name: with occurrence 1 the first
// match compares 1 with 0, fails and drops it to 0, so the second match is returned. With no match
// the failure is recorded and a default widget comes back, so the test goes on.
PDFFormWidget fieldNamed(const PDFPage& page, const QString& name, int occurrence = 0)
{
    for (const PDFFormWidget& widget : page.formWidgets()) {
        if (widget.fieldName == name && occurrence-- == 0)
            return widget;
    }
    ADD_FAILURE() << "no field " << name.toStdString();
    return {};
}

// Clicks the field and handles pending events so the list can open; gives null when the editor
// there is not a combo box.
QComboBox* openChoiceEditor(CanvasHarness& harness, const QPointF& pagePoint)
{
    harness.click(pagePoint);
    QApplication::processEvents();
    return qobject_cast<QComboBox*>(harness.view()->formFieldEditor());
}

// Clicks the entry with this text in the combo box's open list.
void chooseFromList(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    // An assert in a void helper returns only from the helper, and the caller goes on.
    ASSERT_GE(index, 0) << text.toStdString();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    // The click lands in the middle of the entry's row inside the popup's viewport, so the choice
    // goes through the list as a mouse click would.
    const QPoint row = list->visualRect(combo->model()->index(index, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QApplication::processEvents();
}

// The middle of a list box's row `index` (counted from its first entry).
QPointF listRow(const PDFFormWidget& widget, int index)
{
    // Rows run down from the upper edge, which is bounds.bottom() in page space where y grows
    // upward, less the border and one unit of padding; subtracting topIndex counts from the first
    // row shown, and +0.5 aims at the row's middle. For example, bounds from y 400 to 460, border
    // 1, rows 12 high and topIndex 0 put row 2 at 460 - 1 - 1 - 12 × 2.5 = 428.
    return QPointF(widget.bounds.center().x(),
                   widget.bounds.bottom() - widget.borderWidth - 1 - widget.listRowHeight() * (index - widget.topIndex + 0.5));
}

} // namespace

TEST(CanvasFormTest, ComboBoxOpensItsListAndTakesTheChosenEntry)
{
    CanvasHarness harness(PDFDocument::fromData(test::choiceFormPDF()), 0);

    QComboBox* combo = openChoiceEditor(harness, QPointF(200, 610));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), "United States");
    // Over the field at the view's zoom.
    const QRect field = harness.view()->convertRectFromPage(QRectF(100, 600, 200, 20), harness.page()).toAlignedRect();
    // The editor follows the view's zoom; the one-pixel slack allows for toAlignedRect rounding
    // the field's edges outward.
    EXPECT_LE(std::abs(combo->geometry().center().x() - field.center().x()), 1);
    EXPECT_LE(std::abs(combo->width() - field.width()), 1);
    // Entries are shown by their text while the field stores the chosen entry's value: choosing
    // "Germany" sets "de".
    chooseFromList(combo, "Germany");
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_EQ(fieldNamed(harness.page(), "country").value, "de");
    EXPECT_TRUE(harness.session().isDirty());

    // A list closed without a choice changes nothing; a read-only combo box opens nothing.
    combo = openChoiceEditor(harness, QPointF(200, 610));
    ASSERT_NE(combo, nullptr);
    // Down moves the highlight without choosing it, and Escape then closes the list and the editor
    // with "de" kept.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_EQ(fieldNamed(harness.page(), "country").value, "de");
    // (200, 310) is the read-only combo box "locked", which stays at "A".
    harness.click(QPointF(200, 310));
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_EQ(fieldNamed(harness.page(), "locked").value, "A");
}

TEST(CanvasFormTest, EditableComboBoxTakesTypedText)
{
    CanvasHarness harness(PDFDocument::fromData(test::choiceFormPDF()), 0);
    QComboBox* combo = openChoiceEditor(harness, QPointF(200, 570));
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), "Oslo");
    // Closing the list leaves the field open for typing.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_EQ(harness.view()->formFieldEditor(), combo);
    // Selecting all makes the typed name replace "Oslo" rather than join it; Return then takes the
    // typed text as the value.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, QStringLiteral("Trondheim"));
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_EQ(fieldNamed(harness.page(), "city").value, "Trondheim");

    // Escape while typing keeps the field as it was.
    combo = openChoiceEditor(harness, QPointF(200, 570));
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, QStringLiteral("Narvik"));
    // The first Escape closed the list; this second one, in the line edit, ends the edit and drops
    // "Narvik".
    QTest::keyClick(combo, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_EQ(fieldNamed(harness.page(), "city").value, "Trondheim");
}

TEST(CanvasFormTest, ListBoxRowsAreChosenByClicks)
{
    CanvasHarness harness(PDFDocument::fromData(test::choiceFormPDF()), 0);
    // Snapshots taken once: clicks change their selections but not the bounds and topIndex that
    // listRow reads. Each Step holds a reference to one of them, so they must outlive the steps.
    const PDFFormWidget colours = fieldNamed(harness.page(), "colours");
    const PDFFormWidget size = fieldNamed(harness.page(), "size");
    struct Step {
        const PDFFormWidget& widget;
        int row;
        Qt::KeyboardModifiers modifiers;
        QStringList chosen;
    };
    // Each expected list depends on the steps before it, so the order matters; selectedValues
    // keeps the list's own order, not the order of the clicks.
    const Step steps[] = {
        {colours, 2, Qt::NoModifier, {"Blue"}},
        {colours, 0, Qt::ControlModifier, {"Red", "Blue"}}, // Ctrl adds, in the list's order
        {colours, 3, Qt::ControlModifier, {"Red", "Blue", "Cyan"}},
        {colours, 2, Qt::ControlModifier, {"Red", "Cyan"}}, // and takes away
        {colours, 1, Qt::NoModifier, {"Green"}},            // a plain click chooses one alone
        {size, 1, Qt::ControlModifier, {"l"}},              // one-choice lists ignore Ctrl
    };
    for (const Step& step : steps) {
        // viewPoint turns the page point into viewport coordinates, so the click goes through the
        // view's mouse handling with the step's modifiers.
        const QPoint point = harness.viewPoint(listRow(step.widget, step.row));
        QTest::mouseClick(harness.view()->viewport(), Qt::LeftButton, step.modifiers, point);
        EXPECT_EQ(fieldNamed(harness.page(), step.widget.fieldName).selectedValues, step.chosen)
            << step.widget.fieldName.toStdString() << " row " << step.row;
    }
    // List boxes take their clicks directly and open no editor.
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_TRUE(harness.session().isDirty());
}

TEST(CanvasFormTest, WheelScrollsAListBoxThatHasMoreEntriesThanRows)
{
    CanvasHarness harness(PDFDocument::fromData(test::choiceFormPDF()), 0);
    // One notch of a vertical wheel is an angle delta of 120, and a negative delta turns down.
    // sendEvent hands the event to the viewport at once, so the checks after each turn see its
    // effect.
    const auto turnWheel = [&](const QPointF& pagePoint, int delta) {
        const QPointF at = harness.viewPoint(pagePoint);
        QWheelEvent wheel(at, harness.view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(harness.view()->viewport(), &wheel);
    };
    const PDFFormWidget months = fieldNamed(harness.page(), "months");
    // One notch down puts the next entry first: topIndex goes from 0 to 1.
    turnWheel(months.bounds.center(), -120);
    EXPECT_EQ(fieldNamed(harness.page(), "months").topIndex, 1);
    // Half turns add up to a row.
    turnWheel(months.bounds.center(), -60);
    EXPECT_EQ(fieldNamed(harness.page(), "months").topIndex, 1);
    turnWheel(months.bounds.center(), -60);
    EXPECT_EQ(fieldNamed(harness.page(), "months").topIndex, 2);
    // Scrolling a list changes what is shown, not the field's value, so nothing is marked as
    // changed.
    EXPECT_FALSE(harness.session().isDirty());

    // The rows clicked are the rows shown.
    harness.click(listRow(fieldNamed(harness.page(), "months"), 2));
    EXPECT_EQ(fieldNamed(harness.page(), "months").selectedValues, QStringList{"Mar"});

    // A list that shows all its entries, or is at its end, leaves the wheel to the page.
    turnWheel(fieldNamed(harness.page(), "colours").bounds.center(), -120);
    EXPECT_EQ(fieldNamed(harness.page(), "colours").topIndex, 0);
    // +240 takes the list two rows back to 0, and the further +120 at the start leaves it there.
    turnWheel(months.bounds.center(), 240);
    turnWheel(months.bounds.center(), 120);
    EXPECT_EQ(fieldNamed(harness.page(), "months").topIndex, 0);
}

TEST(CanvasFormTest, SignatureFieldIsLeftAlone)
{
    CanvasHarness harness(PDFDocument::fromData(test::choiceFormPDF()), 0);
    // (200, 225) lies on the signature field "approval"; the click opens nothing, selects nothing
    // and leaves only a status message.
    harness.click(QPointF(200, 225));
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_TRUE(harness.view()->selectedAnnotation().isNull());
    EXPECT_EQ(harness.session().statusMessage(), "Signature fields can't be signed here");
    EXPECT_FALSE(harness.session().isDirty());
    EXPECT_EQ(fieldNamed(harness.page(), "approval").kind, PDFFormWidget::Kind::signature);
}

TEST(CanvasFormTest, EditorsStandUprightOverFieldsOfATurnedPage)
{
    // choiceFormPDF(90) gives the same fields on a page turned a quarter round.
    CanvasHarness harness(PDFDocument::fromData(test::choiceFormPDF(90)), 0);
    const QRectF shown = harness.view()->convertRectFromPage(QRectF(100, 600, 200, 20), harness.page());
    ASSERT_GT(shown.height(), shown.width()); // the field runs down the screen

    QComboBox* combo = openChoiceEditor(harness, QPointF(200, 610));
    ASSERT_NE(combo, nullptr);
    // Upright means the combo box runs along the field's length of 200, not across the narrow
    // width the turned field shows, and it sits on the shown field's centre within two pixels.
    EXPECT_LE(std::abs(combo->width() - 200), 1);
    EXPECT_LE((QPointF(combo->geometry().center()) - shown.center()).manhattanLength(), 2);
    chooseFromList(combo, "France");
    EXPECT_EQ(fieldNamed(harness.page(), "country").value, "fr");

    // Rows of a list box are found in page space whatever the turn.
    const PDFFormWidget colours = fieldNamed(harness.page(), "colours");
    // listRow works in page space and harness.click takes page points, so no turn is applied here.
    harness.click(listRow(colours, 3));
    EXPECT_EQ(fieldNamed(harness.page(), "colours").selectedValues, QStringList{"Cyan"});
}

TEST(CanvasFormTest, LibreOfficeFormIsFilledFieldByField)
{
    auto document = PDFDocument::fromData(test::libreOfficeFormPDF());
    ASSERT_TRUE(document);
    CanvasHarness harness(document, 0);
    const PDFPage page = harness.page();

    harness.click(fieldNamed(page, "fullname").bounds.center());
    auto* line = qobject_cast<QLineEdit*>(harness.view()->formFieldEditor());
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, QStringLiteral("Grace Hopper"));
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();

    harness.click(fieldNamed(page, "subscribe").bounds.center());
    // Two widgets share the name "size"; occurrence 1 picks the second one.
    harness.click(fieldNamed(page, "size", 1).bounds.center());
    // The value is read after the click: it is the on-state name that the second button gives,
    // which must not be "Off".
    const QString large = fieldNamed(page, "size", 1).value;
    EXPECT_NE(large, "Off");

    QComboBox* city = openChoiceEditor(harness, fieldNamed(page, "city").bounds.center());
    ASSERT_NE(city, nullptr);
    EXPECT_TRUE(city->isEditable());
    chooseFromList(city, "Berlin");

    const PDFFormWidget fruit = fieldNamed(page, "fruit");
    harness.click(listRow(fruit, 0));
    // harness.click gives a plain click, so the Ctrl-click that adds row 2 to row 0 goes straight
    // to the viewport.
    QTest::mouseClick(harness.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, harness.viewPoint(listRow(fruit, 2)));

    QComboBox* colour = openChoiceEditor(harness, fieldNamed(page, "colour").bounds.center());
    ASSERT_NE(colour, nullptr);
    EXPECT_FALSE(colour->isEditable());
    chooseFromList(colour, "Green");

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("libreoffice-filled.pdf"));
    ASSERT_TRUE(harness.session().saveAs(path));
    // Opening the saved file anew reads back what was written, apart from the session's own state.
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    const PDFPage saved = reopened->pageAtIndex(0);
    EXPECT_EQ(fieldNamed(saved, "fullname").value, "Grace Hopper");
    EXPECT_TRUE(fieldNamed(saved, "subscribe").isChecked);
    // Turning on the second "size" button turns the first one off.
    EXPECT_FALSE(fieldNamed(saved, "size", 0).isChecked);
    EXPECT_TRUE(fieldNamed(saved, "size", 1).isChecked);
    EXPECT_EQ(fieldNamed(saved, "city").value, "Berlin");
    EXPECT_EQ(fieldNamed(saved, "fruit").selectedValues, (QStringList{"Apple", "Cherry"}));
    EXPECT_EQ(fieldNamed(saved, "colour").value, "Green");

    const std::map<QString, QString> values = test::qpdfFieldValues(path);
    EXPECT_EQ(values.at("fullname"), "Grace Hopper");
    EXPECT_EQ(values.at("subscribe"), "/Yes");
    // qpdf reports this field's value as a name, so the on state read above gets a leading slash.
    EXPECT_EQ(values.at("size"), "/" + large);
    EXPECT_EQ(values.at("city"), "Berlin");
    EXPECT_EQ(values.at("fruit"), "Apple|Cherry");
    EXPECT_EQ(values.at("colour"), "Green");
}

// Every field filled in on the canvas is one undo step: undo gives back the file's own value and
// look, field by field, and redo the filled ones.
TEST(CanvasFormTest, EachFieldFilledInIsOneUndoStep)
{
    CanvasHarness harness(PDFDocument::fromData(test::libreOfficeFormPDF()), 0);
    const PDFPage page = harness.page();
    // Compares both the field values and a half-scale picture of the page, so undo must give back
    // the look as well as the values; the defaulted == compares each member, the QImage by its
    // pixels.
    struct State {
        QStringList values;
        QImage look;
        bool operator==(const State&) const = default;
    };
    const auto state = [&] {
        State now;
        // One line per widget, "name=value|chosen,chosen", in the page's order.
        for (const PDFFormWidget& widget : harness.page().formWidgets())
            now.values.append(widget.fieldName + QLatin1Char('=') + widget.value + QLatin1Char('|') + widget.selectedValues.join(QLatin1Char(',')));
        now.look = harness.page().render(0.5);
        return now;
    };
    // states[i] is the page after the first i fills; states[0] is the page as opened.
    std::vector<State> states{state()};
    const std::vector<std::function<void()>> fills = {
        [&] {
            harness.click(fieldNamed(page, "fullname").bounds.center());
            QTest::keyClicks(harness.view()->formFieldEditor(), QStringLiteral("Grace Hopper"));
            QTest::keyClick(harness.view()->formFieldEditor(), Qt::Key_Return);
        },
        [&] { harness.click(fieldNamed(page, "subscribe").bounds.center()); },
        [&] { harness.click(fieldNamed(page, "size", 1).bounds.center()); },
        [&] { chooseFromList(openChoiceEditor(harness, fieldNamed(page, "colour").bounds.center()), "Green"); },
        [&] { harness.click(listRow(fieldNamed(page, "fruit"), 2)); },
    };
    for (const auto& fill : fills) {
        fill();
        QApplication::processEvents();
        states.push_back(state());
        // states.size() - 2 is the state just before this fill; equal states would mean the click
        // missed its field.
        ASSERT_NE(states.back(), states[states.size() - 2]) << "field " << states.size() - 1 << " changed nothing";
        // Each fill must push exactly one record, of the form-field kind.
        ASSERT_EQ(harness.session().undoStack().size(), states.size() - 1);
        EXPECT_EQ(harness.session().undoStack().back().kind(), TrelkUndoRecord::Kind::formFieldEdit);
    }
    // The unsigned count is tested before it is lowered, so it runs from 4 down to 0 without
    // wrapping, and each undo is checked against the state before that fill.
    for (size_t done = fills.size(); done-- > 0;) {
        harness.session().undo();
        EXPECT_TRUE(state() == states[done]) << "undo to " << done;
    }
    // Redo walks forward through states 1 to 5 in fill order.
    for (size_t done = 1; done <= fills.size(); ++done) {
        harness.session().redo();
        EXPECT_TRUE(state() == states[done]) << "redo to " << done;
    }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("filled.pdf"));
    // After all five fills are undone and redone, the saved file holds the filled values and
    // passes qpdf's check.
    ASSERT_TRUE(harness.session().saveAs(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    const std::map<QString, QString> values = test::qpdfFieldValues(path);
    EXPECT_EQ(values.at("fullname"), "Grace Hopper");
    EXPECT_EQ(values.at("subscribe"), "/Yes");
    EXPECT_EQ(values.at("colour"), "Green");
    EXPECT_EQ(values.at("fruit"), "Cherry");
}
