#pragma once

// Internal to the PDF layer: the compact form of a document written to a file in full.

#include "PDF/MuPDFContext.h"

#include <QByteArray>

#include <vector>

namespace trelk {

// `written` is a whole document as the engine's writer writes it, not an update (every object at
// the offset its cross-reference table gives, each stream with a direct /Length), opened with
// `password`. Gives the same document with every object that may be (not streams, not the
// encryption dictionary) packed into compressed object streams, indexed by a cross-reference
// stream, as other writers store them: the engine writes each object on its own, uncompressed,
// which doubles the size of a file of many small objects that came packed. Streams are copied as
// written, encrypted as they were; the packed objects are encrypted with their object streams.
// Objects the document does not reach are left out. With `withoutSignatures` the signature fields
// lose their values (and the document the permissions its signatures granted): a file written
// anew is no longer what was signed, and a reader would report every signature in it broken.
// The annotations `unnamedInSource` lists (object numbers of `written`) lose the name (/NM) the
// program gave them when it read the file. Throws PDFError.
QByteArray packedFileForm(fz_context* ctx, const QByteArray& written, const QByteArray& password, bool withoutSignatures,
                          const std::vector<int>& unnamedInSource);

} // namespace trelk
