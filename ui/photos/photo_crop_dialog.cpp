/*
 * Lets the user open, crop or remove a contact's photo in a modal dialog. A picture from
 * set_existing_photo() or the file chooser goes into the crop widget, and the caller fetches the
 * outcome with get_photo_b64(). That answer has three forms: an empty string for a removed photo,
 * no value when there is no crop, otherwise the crop as Base64 JPEG. The _removed flag, set by the
 * remove button and cleared by opening a picture, decides between the first form and the others.
 */
#include "ui/photos/photo_crop_dialog.h"

#include <QBuffer>
#include <QByteArray>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_core/translator.h"
#include "model/photo.h"
#include "ui/common/palette.h"
#include "ui/common/photo_decode.h"
#include "ui/photos/photo_crop_widget.h"

namespace quillon {

namespace {

// A function-local static: made on first use and shared by all dialogs, so a chooser set once
// stays in force until it is replaced.
PhotoFileChooser& file_chooser() {
    static PhotoFileChooser chooser;
    return chooser;
}

QString choose_file(QWidget* parent, const QString& caption, const QString& filter) {
    // Holds nothing until set_file_chooser() is called; the Qt file dialog is used then.
    if (file_chooser()) {
        return file_chooser()(parent, caption, filter);
    }
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

// Exactly "de" selects German; any other code, "de_AT" included, gets English.
QString pick(const QString& language, const char16_t* de, const char16_t* en) {
    return QString::fromUtf16(language == QLatin1String("de") ? de : en);
}

// The @names are not Qt style sheet syntax, so the text has to pass through palette::sheet()
// before it is set. The u prefix of the first literal applies to all the joined ones.
const char16_t* const kStyle =
    u"QDialog { background: @window; color: @text; }"
    "QPushButton { background: @control; color: @text; border: 1px solid @control_light; border-radius: 8px;"
    " padding: 7px 16px; font-size: 14px; }"
    "QPushButton:hover { background: @control_light; }"
    "QDialogButtonBox QPushButton { background: @control; color: @text; border: 1px solid @control_light;"
    " border-radius: 8px; padding: 7px 16px; font-size: 14px; }"
    "QDialogButtonBox QPushButton:hover { background: @control_light; }";

}  // namespace

void PhotoCropDialog::set_file_chooser(PhotoFileChooser chooser) {
    file_chooser() = std::move(chooser);
}

PhotoCropDialog::PhotoCropDialog(QWidget* parent, const QString& language_code)
    : QDialog(parent), language(language_code) {
    setWindowTitle(pick(language, u"Kontaktbild \u00e4ndern", u"Change Contact Photo"));
    setModal(true);
    setMinimumWidth(440);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    // Made without a parent, like the labels and buttons below; adding it to the layout gives it
    // to the dialog, which then deletes it.
    crop_widget = new PhotoCropWidget();
    crop_widget->setObjectName(QStringLiteral("PhotoCropWidget"));
    crop_widget->set_empty_text(ui_text(language, QStringLiteral("photo_choose_image")));
    layout->addWidget(crop_widget, 0, Qt::AlignCenter);

    auto* hint = new QLabel(ui_text(language, QStringLiteral("photo_crop_hint")));
    hint->setObjectName(QStringLiteral("PhotoCropHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(palette::sheet(QStringLiteral("color:@text_muted; font-size:12px;")));
    layout->addWidget(hint);

    auto* row = new QHBoxLayout();
    btn_open = new QPushButton(
        pick(language, u"\U0001F4C2  Bild \u00f6ffnen\u2026", u"\U0001F4C2  Open image\u2026"));
    btn_open->setObjectName(QStringLiteral("PhotoOpenButton"));
    connect(btn_open, &QPushButton::clicked, this, [this] { _open_file(); });
    row->addWidget(btn_open);
    row->addStretch();
    btn_remove = new QPushButton(pick(language, u"\U0001F5D1  Entfernen", u"\U0001F5D1  Remove"));
    btn_remove->setObjectName(QStringLiteral("PhotoRemoveButton"));
    connect(btn_remove, &QPushButton::clicked, this, [this] { _remove_photo(); });
    row->addWidget(btn_remove);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    _removed = false;
    setStyleSheet(palette::sheet(kStyle));
}

void PhotoCropDialog::set_existing_photo(const QString& photo_b64) {
    if (photo_b64.isEmpty()) {
        return;
    }
    const std::optional<QPixmap> pixmap = decode_photo(photo_b64);
    // A stored photo that cannot be decoded leaves the crop widget as it is, and the dialog stays
    // usable.
    if (pixmap && !pixmap->isNull()) {
        crop_widget->set_image(*pixmap);
    }
}

void PhotoCropDialog::_open_file() {
    const QString path =
        choose_file(this, pick(language, u"Bild ausw\u00e4hlen", u"Select image"),
                    pick(language, u"Bilder", u"Images") +
                        QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.gif *.tiff *.webp *.heic)"));
    if (path.isEmpty()) {
        return;
    }
    const QPixmap pixmap(path);
    // A cancelled choice or an unreadable file returns before anything changes, so the current
    // picture and an earlier removal both stand.
    if (pixmap.isNull()) {
        return;
    }
    // A newly opened picture takes back an earlier removal; otherwise get_photo_b64() would still
    // return the empty string.
    _removed = false;
    crop_widget->set_image(pixmap);
}

void PhotoCropDialog::_remove_photo() {
    // Set before accept(), which emits its signals at once: a connected slot may already call
    // get_photo_b64().
    _removed = true;
    crop_widget->clear_image();
    accept();
}

std::optional<QString> PhotoCropDialog::get_photo_b64() const {
    if (_removed) {
        return QString();
    }
    const std::optional<QPixmap> crop = crop_widget->get_cropped_pixmap(512);
    if (!crop || crop->isNull()) {
        // No value, as opposed to the empty string above, lets the caller tell "nothing to store"
        // from "delete the photo".
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // 88 is the JPEG quality on Qt's scale of 0 to 100. JPEG has no alpha channel, so transparency
    // is not kept.
    crop->save(&buffer, "JPEG", 88);
    buffer.close();
    // Base64 is pure ASCII, so fromLatin1() converts it without loss.
    return QString::fromLatin1(bytes.toBase64());
}

}  // namespace quillon
