#pragma once

#include <QByteArray>
#include <QString>

#include "model/contact_record.h"

namespace quillon {

// The vCard 3.0 text of a record, made from its modelled fields, the photo switch
// and the clock (REV) alone; the card the record was read from plays no part.
// A phone, e-mail or website label that no TYPE word says is written as an
// item group (item1.TEL ... item1.X-ABLABEL), as Apple's cards hold it.
QString build_vcard(const ContactRecord& contact, bool include_photo = true);

// The X-ABLabel text the writer gives an entry of property `name` (TEL, EMAIL, URL)
// whose label no TYPE word says; empty when TYPE says it.
QString _item_label_for(const QString& name, const QString& label);

// The TYPE word for photo bytes: PNG or GIF by their signature, JPEG otherwise.
QString _photo_type_for_bytes(const QByteArray& bytes);

}  // namespace quillon
