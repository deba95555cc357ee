#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace trelk {

// One entry of a combo box or list box: the value stored in the file and the text shown for it
// (the same when the file gives only one).
struct PDFFormChoiceOption {
    QString exportValue;
    QString displayText;

    bool operator==(const PDFFormChoiceOption&) const = default;
};

// One form field widget of a page, as read when the page was asked (PDFPage::formWidgets): a value
// and not a handle, so read the page again after a change. Bounds are in page space (points, y up).
struct PDFFormWidget {
    enum class Kind { text, checkBox, radioButton, comboBox, listBox, signature, other };

    Kind kind = Kind::other;
    // The field's full name ("address.street").
    QString fieldName;
    QRectF bounds;
    // The text of a text field; the export value of a button field ("Off" when off); the first
    // chosen value of a combo box or list box (empty when none is chosen).
    QString value;
    // Whether a check box or radio button is on.
    bool isChecked = false;
    bool isMultiline = false;
    bool isReadOnly = false;
    // The widget's font size for its text, 0 when it sizes the text to fit.
    double fontSize = 0;
    // Finds the widget again on its page.
    int objectNumber = 0;

    // Combo boxes and list boxes: the entries in the file's order, the chosen values (export
    // values; an editable combo box may hold a typed text that is no entry), whether a combo box
    // takes typed text and whether a list box takes several entries.
    std::vector<PDFFormChoiceOption> options;
    QStringList selectedValues;
    bool isEditable = false;
    bool allowsMultipleSelection = false;
    // The list box entry drawn in the first row.
    int topIndex = 0;
    // The width of the widget's border, inside its bounds.
    double borderWidth = 0;

    // The entry whose export value (or else display text) is `value`; -1 when none.
    int optionIndexOf(const QString& value) const;
    // The text a combo box shows for its value: the entry's display text, or the value itself.
    QString displayedValue() const;
    // List boxes: the height of one row, and the entry drawn in the row under a page point (none
    // outside the widget or below the last entry). The drawn look uses the same rows.
    double listRowHeight() const;
    std::optional<int> listOptionIndexAt(const QPointF& pagePoint) const;
    // List boxes: how many whole rows the box shows, and the last entry that can be drawn first.
    int visibleListRows() const;
    int maximumTopIndex() const;
};

} // namespace trelk
