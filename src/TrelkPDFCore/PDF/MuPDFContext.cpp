#include "PDF/MuPDFContext.h"

namespace trelk {

namespace {
// The engine reports every error and warning on stderr, even caught ones; errors reach the
// program as exceptions instead.
void ignoreMessage(void*, const char*) {}
} // namespace

MuPDFContext::MuPDFContext()
{
    m_context = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!m_context)
        throw PDFError("Could not start the PDF engine.");
    fz_set_error_callback(m_context, ignoreMessage, nullptr);
    fz_set_warning_callback(m_context, ignoreMessage, nullptr);
}

MuPDFContext::~MuPDFContext()
{
    fz_drop_context(m_context);
}

std::shared_ptr<MuPDFContext> MuPDFContext::forCurrentThread()
{
    thread_local std::shared_ptr<MuPDFContext> context = std::make_shared<MuPDFContext>();
    return context;
}

QString textFromObject(fz_context* context, pdf_obj* object)
{
    if (!object)
        return {};
    // Decoding allocates, and the engine throws when that fails.
    const char* text = nullptr;
    runGuarded(context, [&] { text = pdf_to_text_string(context, object); });
    return QString::fromUtf8(text);
}

} // namespace trelk
