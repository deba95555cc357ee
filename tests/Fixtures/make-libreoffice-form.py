#!/usr/bin/python3
# Makes libreoffice-form.pdf: a Writer page with one form control of each kind (text field, check
# box, two radio buttons, editable combo box, multiple-selection list box, drop-down list box),
# exported as a PDF form by LibreOffice. Needs libreoffice-writer-nogui, libreoffice-base-core
# (the form controls) and python3-uno.
#
#   /usr/bin/python3 tests/Fixtures/make-libreoffice-form.py tests/Fixtures/libreoffice-form.pdf

import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.awt import Point, Size
from com.sun.star.beans import PropertyValue


def prop(name, value):
    result = PropertyValue()
    result.Name = name
    result.Value = value
    return result


output = os.path.abspath(sys.argv[1])
profile = tempfile.mkdtemp()
office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                           "--accept=pipe,name=trelkforms;urp;"],
                          env={"HOME": profile, "PATH": "/usr/bin:/bin"})
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for _ in range(120):
    try:
        context = resolver.resolve("uno:pipe,name=trelkforms;urp;StarOffice.ComponentContext")
        break
    except Exception:
        time.sleep(0.5)
desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
document = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, (prop("Hidden", True),))
document.Text.insertString(document.Text.End, "Form made by LibreOffice", False)
page = document.DrawPage
page.Forms.insertByName("Form", document.createInstance("com.sun.star.form.component.Form"))


def add(kind, name, x, y, width, height, **properties):
    model = document.createInstance("com.sun.star.form.component." + kind)
    model.Name = name
    for key, value in properties.items():
        setattr(model, key, value)
    shape = document.createInstance("com.sun.star.drawing.ControlShape")
    shape.Size = Size(width, height)
    shape.Position = Point(x, y)
    shape.Control = model
    shape.AnchorType = uno.Enum("com.sun.star.text.TextContentAnchorType", "AT_PAGE")
    page.add(shape)


# Positions and sizes in 1/100 mm from the page's top left.
add("TextField", "fullname", 2000, 3000, 6000, 800)
add("CheckBox", "subscribe", 2000, 4500, 4000, 800, Label="Subscribe", RefValue="Yes")
add("RadioButton", "size", 2000, 6000, 4000, 800, Label="Small", RefValue="small")
add("RadioButton", "size", 7000, 6000, 4000, 800, Label="Large", RefValue="large")
add("ComboBox", "city", 2000, 7500, 5000, 800, Dropdown=True, StringItemList=("Paris", "Berlin", "Madrid"))
add("ListBox", "fruit", 2000, 9000, 5000, 3000, Dropdown=False, MultiSelection=True,
    StringItemList=("Apple", "Banana", "Cherry", "Damson"))
add("ListBox", "colour", 2000, 13000, 5000, 800, Dropdown=True, StringItemList=("Red", "Green", "Blue"))
document.storeToURL(uno.systemPathToFileUrl(output), (prop("FilterName", "writer_pdf_Export"),))
document.close(True)
try:
    desktop.terminate()
except Exception:
    pass
office.wait(timeout=60)
