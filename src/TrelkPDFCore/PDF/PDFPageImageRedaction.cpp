// Redaction of image pixels in the image objects themselves. One image object may be drawn by
// several pages (a scanned book spread split into two pages by crop boxes or clipping, a logo on
// every page), each showing a part of it; covering the pixels on one page's raster leaves them in
// the object that the other pages still carry. So the pixels under a redacted region are blacked
// out in the object, and every page drawing it loses them.

#include "PDF/PDFMarkedContentInternal.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace trelk {

namespace {

// The pixels of a w × h image that cover `area` of its unit square (PDF image space: y up, the
// first row of samples at the top).
fz_irect pixelsUnder(const fz_rect& area, int w, int h)
{
    fz_irect pixels;
    pixels.x0 = std::clamp(static_cast<int>(std::floor(area.x0 * w)), 0, w);
    pixels.x1 = std::clamp(static_cast<int>(std::ceil(area.x1 * w)), 0, w);
    pixels.y0 = std::clamp(static_cast<int>(std::floor((1 - area.y1) * h)), 0, h);
    pixels.y1 = std::clamp(static_cast<int>(std::ceil((1 - area.y0) * h)), 0, h);
    return pixels;
}

// Replaces the samples of an image object with `samples` (uncompressed) and drops the engine's
// decoded copy, so that the next drawing reads the new ones.
void replaceSamples(fz_context* ctx, pdf_document* document, pdf_obj* image, fz_buffer* samples)
{
    pdf_dict_del(ctx, image, PDF_NAME(Filter));
    pdf_dict_del(ctx, image, PDF_NAME(DecodeParms));
    pdf_update_stream(ctx, document, image, samples, 0);
    pdf_remove_item(ctx, fz_drop_image_imp, image);
}

// A stencil (an image mask, or the /Mask of an image), one bit per sample: the covered samples
// paint. A stencil that cannot be read whole (broken, or too large) becomes one sample that paints.
void paintStencil(fz_context* ctx, pdf_document* document, pdf_obj* stencil, const std::vector<fz_rect>& areas)
{
    int w = std::max(1, pdf_dict_get_int(ctx, stencil, PDF_NAME(Width)));
    int h = std::max(1, pdf_dict_get_int(ctx, stencil, PDF_NAME(Height)));
    // A sample paints where its decoded value is 0.
    const bool paintsWithOne = pdf_array_get_real(ctx, pdf_dict_get(ctx, stencil, PDF_NAME(Decode)), 0) == 1;
    fz_buffer* samples = nullptr;
    fz_var(samples);
    fz_var(w);
    fz_var(h);
    fz_try(ctx)
    {
        if (static_cast<qint64>(w) * h <= PDFPage::defaultMaximumPixels) {
            fz_try(ctx) samples = pdf_load_stream(ctx, stencil);
            fz_catch(ctx) samples = nullptr;
        }
        const fz_rect whole = fz_unit_rect;
        const fz_rect* list = areas.data();
        size_t count = areas.size();
        if (!samples || fz_buffer_storage(ctx, samples, nullptr) < (static_cast<size_t>(w) + 7) / 8 * h) {
            fz_drop_buffer(ctx, samples);
            samples = nullptr;
            samples = fz_new_buffer(ctx, 1);
            fz_append_byte(ctx, samples, 0);
            w = h = 1;
            list = &whole;
            count = 1;
        }
        const size_t stride = (static_cast<size_t>(w) + 7) / 8;
        unsigned char* data = nullptr;
        fz_buffer_storage(ctx, samples, &data);
        for (size_t i = 0; i < count; ++i) {
            const fz_irect pixels = pixelsUnder(list[i], w, h);
            for (int y = pixels.y0; y < pixels.y1; ++y) {
                for (int x = pixels.x0; x < pixels.x1; ++x) {
                    unsigned char& byte = data[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8];
                    const auto bit = static_cast<unsigned char>(0x80 >> (x % 8));
                    byte = paintsWithOne ? static_cast<unsigned char>(byte | bit) : static_cast<unsigned char>(byte & ~bit);
                }
            }
        }
        pdf_dict_put_int(ctx, stencil, PDF_NAME(Width), w);
        pdf_dict_put_int(ctx, stencil, PDF_NAME(Height), h);
        pdf_dict_put_int(ctx, stencil, PDF_NAME(BitsPerComponent), 1);
        replaceSamples(ctx, document, stencil, samples);
    }
    fz_always(ctx) fz_drop_buffer(ctx, samples);
    fz_catch(ctx) fz_rethrow(ctx);
}

// A new 8-bit grey soft mask of `pixmap`'s alpha channel.
pdf_obj* softMaskOf(fz_context* ctx, pdf_document* document, const fz_pixmap* pixmap)
{
    const size_t size = static_cast<size_t>(pixmap->w) * pixmap->h;
    fz_buffer* alpha = fz_new_buffer(ctx, size);
    pdf_obj* dictionary = nullptr;
    pdf_obj* mask = nullptr;
    fz_var(dictionary);
    fz_try(ctx)
    {
        for (int y = 0; y < pixmap->h; ++y) {
            const unsigned char* row = pixmap->samples + static_cast<size_t>(y) * pixmap->stride;
            for (int x = 0; x < pixmap->w; ++x)
                fz_append_byte(ctx, alpha, row[x * pixmap->n + pixmap->n - 1]);
        }
        dictionary = pdf_new_dict(ctx, document, 6);
        pdf_dict_put(ctx, dictionary, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dictionary, PDF_NAME(Subtype), PDF_NAME(Image));
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(Width), pixmap->w);
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(Height), pixmap->h);
        pdf_dict_put(ctx, dictionary, PDF_NAME(ColorSpace), PDF_NAME(DeviceGray));
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(BitsPerComponent), 8);
        mask = pdf_add_stream(ctx, document, alpha, dictionary, 0);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, dictionary);
        fz_drop_buffer(ctx, alpha);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return mask;
}

// An image with colour samples, decoded by the engine and written back as 8-bit samples: black
// under the areas, or for a soft mask (`isSoftMask`) opaque there, so that nothing the mask
// shaped stays visible. The colour space stays unless the samples had to be converted; a colour
// key or an alpha channel in the data becomes a soft mask.
void blackOutSamples(fz_context* ctx, pdf_document* document, pdf_obj* image, const std::vector<fz_rect>& areas, bool isSoftMask)
{
    fz_image* decoded = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_buffer* samples = nullptr;
    pdf_obj* softMask = nullptr;
    fz_var(decoded);
    fz_var(pixmap);
    fz_var(samples);
    fz_var(softMask);
    fz_try(ctx)
    {
        decoded = pdf_load_image(ctx, document, image);
        pixmap = fz_get_unscaled_pixmap_from_image(ctx, decoded);
        if (!pixmap->colorspace)
            fz_throw(ctx, FZ_ERROR_GENERIC, "The image has no colour space.");
        const enum fz_colorspace_type type = fz_colorspace_type(ctx, pixmap->colorspace);
        const bool deviceLike = type == FZ_COLORSPACE_GRAY || type == FZ_COLORSPACE_RGB || type == FZ_COLORSPACE_CMYK;
        const bool keepsColorSpace = deviceLike && pixmap->colorspace == decoded->colorspace;
        if (!deviceLike) {
            fz_pixmap* converted = fz_convert_pixmap(ctx, pixmap, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1);
            fz_drop_pixmap(ctx, pixmap);
            pixmap = converted;
        }
        const enum fz_colorspace_type written = fz_colorspace_type(ctx, pixmap->colorspace);
        const int colorants = pixmap->n - pixmap->alpha;
        // Black in each colour space; full coverage for a soft mask.
        unsigned char black[FZ_MAX_COLORS] = {0};
        if (isSoftMask)
            std::fill_n(black, colorants, 255);
        else if (written == FZ_COLORSPACE_CMYK)
            black[3] = 255;
        for (const fz_rect& area : areas) {
            const fz_irect pixels = pixelsUnder(area, pixmap->w, pixmap->h);
            for (int y = pixels.y0; y < pixels.y1; ++y) {
                unsigned char* row = pixmap->samples + static_cast<size_t>(y) * pixmap->stride;
                for (int x = pixels.x0; x < pixels.x1; ++x) {
                    unsigned char* sample = row + static_cast<size_t>(x) * pixmap->n;
                    std::copy_n(black, colorants, sample);
                    if (pixmap->alpha)
                        sample[colorants] = 255;
                }
            }
        }

        // The samples without alpha; the engine's decoded colours are premultiplied by it.
        samples = fz_new_buffer(ctx, static_cast<size_t>(pixmap->w) * pixmap->h * colorants);
        for (int y = 0; y < pixmap->h; ++y) {
            const unsigned char* row = pixmap->samples + static_cast<size_t>(y) * pixmap->stride;
            if (!pixmap->alpha) {
                fz_append_data(ctx, samples, row, static_cast<size_t>(pixmap->w) * colorants);
                continue;
            }
            for (int x = 0; x < pixmap->w; ++x) {
                const unsigned char* sample = row + static_cast<size_t>(x) * pixmap->n;
                const int alpha = sample[colorants];
                for (int c = 0; c < colorants; ++c)
                    fz_append_byte(ctx, samples, alpha == 0 ? 0 : std::min(255, sample[c] * 255 / alpha));
            }
        }
        if (pixmap->alpha && !pdf_is_stream(ctx, pdf_dict_get(ctx, image, PDF_NAME(SMask)))) {
            softMask = softMaskOf(ctx, document, pixmap);
            pdf_dict_put(ctx, image, PDF_NAME(SMask), softMask);
        }
        if (pdf_is_array(ctx, pdf_dict_get(ctx, image, PDF_NAME(Mask))))
            pdf_dict_del(ctx, image, PDF_NAME(Mask));
        pdf_dict_del(ctx, image, PDF_NAME(SMaskInData));
        pdf_dict_del(ctx, image, PDF_NAME(Decode));
        pdf_dict_put_int(ctx, image, PDF_NAME(Width), pixmap->w);
        pdf_dict_put_int(ctx, image, PDF_NAME(Height), pixmap->h);
        pdf_dict_put_int(ctx, image, PDF_NAME(BitsPerComponent), 8);
        if (!keepsColorSpace)
            pdf_dict_put(ctx, image, PDF_NAME(ColorSpace),
                         written == FZ_COLORSPACE_GRAY   ? PDF_NAME(DeviceGray)
                         : written == FZ_COLORSPACE_CMYK ? PDF_NAME(DeviceCMYK)
                                                         : PDF_NAME(DeviceRGB));
        replaceSamples(ctx, document, image, samples);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, softMask);
        fz_drop_buffer(ctx, samples);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_image(ctx, decoded);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

// An image that cannot be decoded whole (too large, or broken) cannot be changed in part: it
// becomes one black pixel (one opaque pixel for a soft mask), wherever it is drawn.
void replaceWithOnePixel(fz_context* ctx, pdf_document* document, pdf_obj* image, bool isSoftMask)
{
    fz_buffer* sample = fz_new_buffer(ctx, 1);
    fz_try(ctx)
    {
        fz_append_byte(ctx, sample, isSoftMask ? 255 : 0);
        for (pdf_obj* key : {PDF_NAME(Decode), PDF_NAME(SMaskInData), PDF_NAME(ImageMask), PDF_NAME(Mask)})
            pdf_dict_del(ctx, image, key);
        pdf_dict_put_int(ctx, image, PDF_NAME(Width), 1);
        pdf_dict_put_int(ctx, image, PDF_NAME(Height), 1);
        pdf_dict_put(ctx, image, PDF_NAME(ColorSpace), PDF_NAME(DeviceGray));
        pdf_dict_put_int(ctx, image, PDF_NAME(BitsPerComponent), 8);
        replaceSamples(ctx, document, image, sample);
    }
    fz_always(ctx) fz_drop_buffer(ctx, sample);
    fz_catch(ctx) fz_rethrow(ctx);
}

void blackOutColourImage(fz_context* ctx, pdf_document* document, pdf_obj* image, const std::vector<fz_rect>& areas, bool isSoftMask)
{
    qint64 pixels = 0;
    runGuarded(ctx, [&] {
        pixels = static_cast<qint64>(pdf_dict_get_int(ctx, image, PDF_NAME(Width))) * pdf_dict_get_int(ctx, image, PDF_NAME(Height));
    });
    try {
        if (pixels > PDFPage::defaultMaximumPixels)
            throw PDFError("The image is too large to change in part.");
        runGuarded(ctx, [&] { blackOutSamples(ctx, document, image, areas, isSoftMask); });
    } catch (const PDFError&) {
        runGuarded(ctx, [&] { replaceWithOnePixel(ctx, document, image, isSoftMask); });
    }
}

} // namespace

void blackOutImageAreas(PDFDocumentCore& core, pdf_obj* image, const std::vector<fz_rect>& areas)
{
    fz_context* ctx = core.ctx();
    bool isStencil = false;
    pdf_obj* softMask = nullptr;
    pdf_obj* stencilMask = nullptr;
    runGuarded(ctx, [&] {
        isStencil = pdf_dict_get_bool(ctx, image, PDF_NAME(ImageMask));
        softMask = pdf_dict_get(ctx, image, PDF_NAME(SMask));
        stencilMask = pdf_dict_get(ctx, image, PDF_NAME(Mask));
        if (!pdf_is_stream(ctx, softMask))
            softMask = nullptr;
        if (!pdf_is_stream(ctx, stencilMask))
            stencilMask = nullptr;
    });
    // The masks first: the image's new samples may bring a soft mask of their own.
    if (softMask)
        blackOutColourImage(ctx, core.document, softMask, areas, true);
    if (stencilMask && !isStencil)
        runGuarded(ctx, [&] { paintStencil(ctx, core.document, stencilMask, areas); });
    if (isStencil)
        runGuarded(ctx, [&] { paintStencil(ctx, core.document, image, areas); });
    else
        blackOutColourImage(ctx, core.document, image, areas, false);
}

} // namespace trelk
