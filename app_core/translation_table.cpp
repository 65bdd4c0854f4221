/*
 * Holds the German and English interface texts that are built into the program and serves them by
 * language code and key. The texts sit in one constant array with a row per key. The first call
 * that needs them turns the array into Qt containers: a list of keys in row order and one lookup
 * table per language. Later calls share that result, which is not changed again. Placeholders such
 * as {count} are stored as written; filling them in is left to the code that shows the text.
 */
#include <QHash>
#include <QString>
#include <QStringList>

#include "app_core/translator.h"

namespace quillon {

namespace {

// One row of the text array: a key with its text in both languages. Keeping both texts side by
// side means a key cannot be added for one language and forgotten for the other without the gap
// showing in the row. The fields are plain pointers to string literals, which live as long as the
// program, so nothing here is owned or freed. The order of the fields matters, because the rows
// fill them by position: key, German, English.
struct BuiltinText {
    // Plain ASCII, and the exact, case-sensitive name used for the lookup. Renaming a key here
    // makes lookups under the old name come back empty, with no error at build time.
    const char* key;
    // UTF-16 text ending in a zero unit. Neighbouring literals in a row are joined by the
    // compiler, so a long text spread over several source lines is still one string; a comma
    // between its pieces would start the next field instead.
    const char16_t* de;
    // Must carry the same placeholders as the German text of its row. For instance,
    // sync_cache_failed has {count} and {error} in both languages, so one set of values fits
    // whichever language is active.
    const char16_t* en;
};

// Built-in texts in table order. Kept as escapes so the source stays ASCII.
const BuiltinText kTexts[] = {
    {"window_title", u"Quillon", u"Quillon"},
    {"toolbar_login", u"Anmelden", u"Login"},
    {"toolbar_sync", u"Synchronisieren", u"Sync"},
    {"toolbar_force_sync", u"Vollsync (Cache ignorieren)", u"Full Sync (ignore cache)"},
    {"toolbar_new", u"Neu", u"New"},
    {"toolbar_delete", u"L\u00f6schen", u"Delete"},
    {"toolbar_edit", u"Bearbeiten", u"Edit"},
    {"toolbar_save", u"Speichern", u"Save"},
    {"search_placeholder", u"Alle Kontakte durchsuchen", u"Search all contacts"},
    {"groups_title", u"Listen", u"Lists"},
    {"all_contacts", u"Alle Kontakte", u"All Contacts"},
    {"no_contact_selected", u"Kein Kontakt ausgew\u00e4hlt", u"No contact selected"},
    {"select_contact_hint", u"Links einen Kontakt ausw\u00e4hlen.", u"Select a contact on the left."},
    {"contact_no_details", u"F\u00fcr diesen Kontakt liegen keine Details vor.",
     u"No details are available for this contact."},
    {"login_title", u"Anmeldung / CardDAV", u"Login / CardDAV"},
    {"server_url", u"Server-URL", u"Server URL"},
    {"username", u"Apple-ID / Benutzername", u"Apple ID / Username"},
    {"app_password", u"App-Passwort", u"App password"},
    {"missing_data_title", u"Fehlende Daten", u"Missing data"},
    {"missing_data_text", u"Bitte URL, Benutzername und App-Passwort vollst\u00e4ndig eintragen.",
     u"Please enter URL, username and app password."},
    {"saved_credentials", u"Anmeldedaten gespeichert. Bereit zur Synchronisation.",
     u"Credentials saved. Ready to sync."},
    {"sync_running", u"Synchronisation l\u00e4uft ...", u"Synchronization in progress ..."},
    {"sync_done", u"Synchronisation abgeschlossen: {count} Kontakte geladen.",
     u"Synchronization finished: {count} contacts loaded."},
    {"sync_failed_title", u"Synchronisation fehlgeschlagen", u"Synchronization failed"},
    {"sync_failed_status", u"Synchronisation fehlgeschlagen.", u"Synchronization failed."},
    {"sync_cache_failed",
     u"Synchronisation abgeschlossen: {count} Kontakte geladen, aber der Cache konnte nicht gespeichert "
     u"werden: {error}",
     u"Synchronization finished: {count} contacts loaded, but the cache could not be saved: {error}"},
    {"ready", u"Bereit", u"Ready"},
    {"cache_loaded", u"Cache geladen: {count} Kontakte.", u"Cache loaded: {count} contacts."},
    {"cache_failed", u"Cache konnte nicht geladen werden.", u"Cache could not be loaded."},
    {"no_contacts_found", u"Keine Kontakte gefunden.", u"No contacts found."},
    {"edit_mode_on", u"Bearbeitungsmodus aktiv.", u"Edit mode enabled."},
    {"edit_mode_off", u"Bearbeitungsmodus beendet.", u"Edit mode disabled."},
    {"save_success", u"Kontakt gespeichert.", u"Contact saved."},
    {"save_conflict_title", u"Kontakt wurde inzwischen ge\u00e4ndert", u"Contact changed remotely"},
    {"save_conflict_text",
     u"Dieser Kontakt wurde auf iCloud ge\u00e4ndert, seit er hier geladen wurde.\n\nDie aktuelle "
     u"iCloud-Version wurde jetzt geladen. Bitte pr\u00fcfe deine \u00c4nderung und speichere danach erneut.",
     u"This contact was changed in iCloud after it was loaded here.\n\nThe current iCloud version has been "
     u"loaded. Please review your change and save again."},
    {"save_failed_title", u"Speichern fehlgeschlagen", u"Saving failed"},
    {"save_failed_status", u"Speichern fehlgeschlagen.", u"Saving failed."},
    {"delete_title", u"Kontakt l\u00f6schen", u"Delete contact"},
    {"delete_question", u"Diesen Kontakt wirklich l\u00f6schen?",
     u"Do you really want to delete this contact?"},
    {"delete_success", u"Kontakt gel\u00f6scht.", u"Contact deleted."},
    {"delete_failed_title", u"L\u00f6schen fehlgeschlagen", u"Deletion failed"},
    {"new_contact_title", u"Neuer Kontakt", u"New contact"},
    {"new_contact_success", u"Neuer Kontakt wurde angelegt.", u"New contact created."},
    {"field_phone", u"Telefon", u"Phone"},
    {"field_email", u"E-Mail", u"Email"},
    {"field_url", u"Webseite", u"Website"},
    {"field_address", u"Adresse", u"Address"},
    {"field_birthday", u"Geburtstag", u"Birthday"},
    {"field_notes", u"Notizen", u"Notes"},
    {"field_company", u"Firma", u"Company"},
    {"field_groups", u"Gruppen", u"Groups"},
    {"field_first_name", u"Vorname", u"First name"},
    {"field_last_name", u"Nachname", u"Last name"},
    {"field_private", u"Privat", u"Home"},
    {"field_work", u"Arbeit", u"Work"},
    {"field_mobile", u"Mobiltelefon", u"Mobile"},
    {"field_main", u"Hauptnummer", u"Main"},
    {"field_fax", u"Fax", u"Fax"},
    {"field_other", u"Sonstiges", u"Other"},
    {"unknown_contact", u"Unbekannter Kontakt", u"Unknown contact"},
    {"no_name", u"Ohne Namen", u"No name"},
    {"language", u"Sprache", u"Language"},
    {"menu_settings", u"Einstellungen", u"Settings"},
    {"settings_dialog_title", u"Einstellungen", u"Settings"},
    {"settings_section_connection", u"Verbindung & Daten", u"Connection & Data"},
    {"settings_section_app", u"App", u"App"},
    {"settings_open_login", u"Anmeldedaten bearbeiten", u"Edit credentials"},
    {"settings_sync_now", u"Jetzt synchronisieren", u"Sync now"},
    {"settings_force_sync_now", u"Vollsync ausf\u00fchren", u"Run full sync"},
    {"settings_export_pictures", u"Lokales Vollbackup erstellen", u"Create local full backup"},
    {"settings_export_hint",
     u"Speichert Kontakte, Bilder und lokale App-Daten in einen Backup-Ordner plus ZIP.",
     u"Saves contacts, pictures, and local app data into a backup folder plus ZIP."},
    {"settings_export_done",
     u"Lokales Vollbackup erstellt.\nKontakte: {contacts}\nBilder: {pictures}\nOrdner: {folder}\nZIP: "
     u"{zip_path}",
     u"Local full backup created.\nContacts: {contacts}\nPictures: {pictures}\nFolder: {folder}\nZIP: "
     u"{zip_path}"},
    {"settings_export_none", u"Keine lokalen Kontaktdaten fuer ein Vollbackup vorhanden.",
     u"No local contact data is available for a full backup."},
    {"backup_error_create_folder", u"Ordner kann nicht angelegt werden", u"Cannot create folder"},
    {"backup_error_write_file", u"Datei kann nicht geschrieben werden", u"Cannot write file"},
    {"backup_error_read_file", u"Datei kann nicht gelesen werden", u"Cannot read file"},
    {"backup_error_create_archive", u"ZIP-Archiv kann nicht angelegt werden", u"Cannot create archive"},
    {"backup_error_add_to_archive", u"Datei kann nicht ins ZIP-Archiv aufgenommen werden",
     u"Cannot add file to archive"},
    {"backup_error_write_archive", u"ZIP-Archiv kann nicht geschrieben werden", u"Cannot write archive"},
    {"status_online_save", u"\u00c4nderungen wurden zum Server \u00fcbertragen.",
     u"Changes were uploaded to the server."},
    {"status_delete_server", u"Kontakt wurde am Server gel\u00f6scht.",
     u"Contact was deleted on the server."},
    {"status_new_server", u"Kontakt wurde am Server angelegt.", u"Contact was created on the server."},
    {"cache_write_failed_title", u"Lokaler Cache nicht geschrieben", u"Local cache not written"},
    {"save_cache_failed_text",
     u"Auf dem Server gespeichert; der lokale Cache konnte nicht geschrieben werden: {error}",
     u"Saved on the server; the local cache could not be written: {error}"},
    {"delete_cache_failed_text",
     u"Auf dem Server gel\u00f6scht; der lokale Cache konnte nicht geschrieben werden: {error}",
     u"Deleted on the server; the local cache could not be written: {error}"},
    {"contacts_count", u"{count} Kontakte", u"{count} Contacts"},
    // Texts that once were German in every language.
    {"copy_value", u"Kopieren", u"Copy"},
    {"settings_minimize_on_close", u"X minimiert statt beendet", u"X minimizes instead of quitting"},
    {"settings_disable_maximize", u"Vergr\u00f6\u00dfern deaktivieren (Neustart erforderlich)",
     u"Disable maximize (restart required)"},
    {"settings_background_blur", u"Glashintergrund (Blur)", u"Glass background (blur)"},
    {"settings_background_blur_hint",
     u"Optional: Windows BlurBehind wie im Kalender. Nur Anzeige, keine Daten\u00e4nderung.",
     u"Optional: Windows blur-behind as in the calendar. Display only, no data is changed."},
    {"settings_quit_app", u"App beenden (oder: STRG + Q)", u"Quit app (or: Ctrl + Q)"},
    {"login_provider_webdav", u"WebDAV / Eigener Server", u"WebDAV / Own server"},
    {"login_provider_local", u"Lokaler Modus (Ohne Cloud-Sync)", u"Local mode (no cloud sync)"},
    {"photo_choose_image", u"Bild ausw\u00e4hlen \u2191", u"Choose image \u2191"},
    {"photo_crop_hint", u"Scrollen = Zoom  \u00b7  Ziehen = Position",
     u"Scroll = zoom  \u00b7  Drag = position"},
    {"address_street", u"Stra\u00dfe", u"Street"},
    {"address_city", u"Ort", u"City"},
    {"address_code", u"Postleitzahl", u"Postal code"},
    {"address_region", u"Region", u"Region"},
    {"address_country", u"Land", u"Country"},
    {"sync_running_short", u"\u23F3 Sync l\u00e4uft\u2026", u"\u23F3 Syncing\u2026"},
    {"full_sync_running",
     u"\u26A1 Vollsync l\u00e4uft \u2013 Cloud \u00fcberschreibt lokale Daten komplett\u2026",
     u"\u26A1 Full sync running \u2013 the cloud replaces all local data\u2026"},
    {"login_and_sync_first", u"Bitte zuerst anmelden und synchronisieren.", u"Please log in and sync first."},
    {"no_addressbook_text", u"Kein Adressbuch vorhanden. Bitte zuerst synchronisieren.",
     u"No address book available. Please sync first."},
    {"unknown_error", u"Unbekannter Fehler", u"Unknown error"},
    {"discard_changes_title", u"Ungespeicherte \u00c4nderungen", u"Unsaved changes"},
    {"discard_changes_question", u"\u00c4nderungen verwerfen?", u"Discard the changes?"},
    {"discard_changes_discard", u"Verwerfen", u"Discard"},
    {"discard_changes_keep", u"Weiter bearbeiten", u"Keep editing"},
    {"changes_discarded", u"\u00c4nderungen verworfen.", u"Changes discarded."},
    {"new_contact_discarded", u"Neuer Kontakt verworfen.", u"New contact discarded."},
    {"save_conflict_text_server",
     u"Dieser Kontakt wurde auf dem Server ge\u00e4ndert, seit er hier geladen wurde.\n\nDie aktuelle "
     u"Version vom Server wurde jetzt geladen. Bitte pr\u00fcfe deine \u00c4nderung und speichere danach "
     u"erneut.",
     u"This contact was changed on the server after it was loaded here.\n\nThe current version from the "
     u"server has been loaded. Please review your change and save again."},
    {"group_card_failed_title", u"Gruppe nicht ge\u00e4ndert", u"Group not changed"},
    {"group_card_failed_text",
     u"Der Kontakt wurde gespeichert, aber seine Gruppenzugeh\u00f6rigkeit konnte auf dem Server nicht "
     u"ge\u00e4ndert werden:\n{error}",
     u"The contact was saved, but its group membership could not be changed on the server:\n{error}"},
};

// The array in the form the accessors hand out. Both members are filled in the same pass over the
// rows, so each key in the list also has an entry in both language tables.
struct BuiltinTables {
    // Kept apart from the tables because a QHash has no dependable order; this list preserves the
    // order of the rows.
    QStringList keys;
    // Outer key is the language code, "de" or "en"; the inner table maps a text key to its text.
    QHash<QString, TranslationTable> langs;
};

// Builds the containers on first use and returns the same object from then on. The reference stays
// valid until the static is destroyed at program exit, which is why the accessors below can pass
// on references to its members.
const BuiltinTables& tables() {
    // C++ runs the initialiser of a local static exactly once, even if several threads arrive
    // together; the others wait until it is done. Since the object is const afterwards, reading it
    // needs no lock. Building on demand also spares the conversion until a text is wanted, and
    // avoids depending on the order in which globals of different source files are set up.
    static const BuiltinTables t = [] {
        BuiltinTables b;
        TranslationTable de;
        TranslationTable en;
        // Example with the row for toolbar_delete, the sixth in the array: the key is appended at
        // index 5 of the list, the German table gets "Löschen" under it and the English table gets
        // "Delete".
        for (const BuiltinText& row : kTexts) {
            const QString key = QString::fromLatin1(row.key);
            // The list does not filter duplicates. A key that appeared in two rows would be listed
            // twice, while the tables would keep only the text of the later row, so keys must be
            // unique in the array.
            b.keys.append(key);
            // No length is passed, so fromUtf16() reads up to the terminating zero. It makes its
            // own copy of the text as a QString.
            de.insert(key, QString::fromUtf16(row.de));
            en.insert(key, QString::fromUtf16(row.en));
        }
        // The tables are inserted only after the loop has filled them, because insert() stores the
        // table as it is at that moment; rows added to the local variable afterwards would not
        // reach it.
        b.langs.insert(QStringLiteral("de"), de);
        b.langs.insert(QStringLiteral("en"), en);
        return b;
    }();
    return t;
}

}  // namespace

// The built-in languages in a fixed order, German first. The list is written by hand and not
// derived from the tables, so it must match the codes inserted in tables(). A further language
// needs a text field in the row type, a text in each row, a table in the builder and its code
// here.
const QStringList& LANG_CODES() {
    static const QStringList codes = {QStringLiteral("de"), QStringLiteral("en")};
    return codes;
}

// The keys in row order, the same for both languages. The caller gets a reference to the shared
// list, so code that wants to sort or filter must work on a copy.
const QStringList& LANG_KEYS() {
    return tables().keys;
}

// Gives access to whole tables, for callers that need more than one text. Use value() or a find on
// the result: operator[] is no way to add entries, as the reference is const.
const QHash<QString, TranslationTable>& LANGS() {
    return tables().langs;
}

// Looks up a single text and reports a miss as an empty string instead of failing. The built-in
// rows hold no empty text, so an empty result means that the language or the key is unknown.
QString builtin_text(const QString& lang_code, const QString& key) {
    // Both steps fall back to a default value: ("en", "toolbar_save") gives "Save", ("fr",
    // "toolbar_save") finds an empty table and so an empty string. The code must match exactly;
    // "de_DE" does not find "de", so a locale name has to be reduced to its language part
    // beforehand.
    return tables().langs.value(lang_code).value(key);
}

}  // namespace quillon
