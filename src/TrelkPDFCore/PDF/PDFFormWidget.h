#pragma once

#include <QRectF>
#include <QString>

namespace trelk {

// One form field widget of a page, as read when the page was asked (PDFPage::formWidgets): a value
// and not a handle, so read the page again after a change. Bounds are in page space (points, y up).
struct PDFFormWidget {
    enum class Kind { text, checkBox, radioButton, other };

    Kind kind = Kind::other;
    // The field's full name ("address.street").
    QString fieldName;
    QRectF bounds;
    // The text of a text field; the export value of a button field ("Off" when off).
    QString value;
    // Whether a check box or radio button is on.
    bool isChecked = false;
    bool isMultiline = false;
    bool isReadOnly = false;
    // The widget's font size for its text, 0 when it sizes the text to fit.
    double fontSize = 0;
    // Finds the widget again on its page.
    int objectNumber = 0;
};

} // namespace trelk
