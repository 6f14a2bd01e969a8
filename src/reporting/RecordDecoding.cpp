/*
 * Decodes report JSON into SupportReport and SavedReport values by walking over the members of
 * each object. Reader parses the bytes into a simdjson document, from which decodeReport and
 * threeTexts pick the members they know and skip the others. Elements and string views point into
 * the parser's memory, which the next parse on the same Reader reuses, so texts are copied into
 * QStrings before a report is returned. Flags note which required members were seen, and one that
 * is missing throws DecodingError.
 */
#include "reporting/RecordDecoding.h"

#include "reporting/DecodingError.h"
#include "reporting/Iso8601.h"
#include "reporting/UuidText.h"

#include <simdjson.h>

#include <array>
#include <cmath>
#include <string_view>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The characters stay in the parser's memory, so they must be used or copied before its next
// parse.
std::string_view view(element value) {
    std::string_view characters;
    if (value.get_string().get(characters)) throw DecodingError();
    return characters;
}

QString text(element value) {
    const std::string_view characters = view(value);
    return QString::fromUtf8(characters.data(), qsizetype(characters.size()));
}

simdjson::dom::object members(element value) {
    simdjson::dom::object object;
    if (value.get_object().get(object)) throw DecodingError();
    return object;
}

simdjson::dom::array elements(element value) {
    simdjson::dom::array array;
    if (value.get_array().get(array)) throw DecodingError();
    return array;
}

qint64 integer(element value) {
    double number = 0;
    // JSON integers are read as doubles too: 3 and 3.0 both give 3, while 3.5 differs from its
    // truncation and fails. The limit lies just below 2^53 (about 9.007e15), up to which a double
    // holds whole numbers exactly, so the conversion to qint64 cannot overflow.
    if (value.get_double().get(number) || number != std::trunc(number) || std::abs(number) > 9.0e15)
        throw DecodingError();
    return qint64(number);
}

// A member that is missing or null is absent.
bool isAbsent(element value) { return value.type() == element_type::NULL_VALUE; }

QDateTime createdAt(element value, SupportReport::DateForm form) {
    if (form == SupportReport::DateForm::wire) {
        const std::optional<QDateTime> time = Iso8601::parse(text(value));
        if (!time) throw DecodingError();
        return *time;
    }
    double seconds = 0;
    if (value.get_double().get(seconds)) throw DecodingError();
    // The file form counts seconds from fileTimeOrigin, so 1.5 adds 1500 ms. Rounding matters
    // because most decimal fractions are inexact in binary, and cutting off could lose a
    // millisecond.
    const QDateTime time =
        QDateTime::fromMSecsSinceEpoch(SupportReport::fileTimeOrigin + qint64(std::llround(seconds * 1000)), Qt::UTC);
    if (!time.isValid()) throw DecodingError();
    return time;
}

// The three text members of a team or receipt, in the order given.
std::array<QString, 3> threeTexts(element value, const std::array<std::string_view, 3>& names) {
    std::array<QString, 3> found;
    std::array<bool, 3> seen{};
    for (const simdjson::dom::key_value_pair member : members(value)) {
        // The position in names decides where a text goes, so the order of the members in the JSON
        // does not matter. A repeated name overwrites the earlier text.
        for (size_t index = 0; index < names.size(); ++index) {
            if (member.key != names[index]) continue;
            found[index] = text(member.value);
            seen[index] = true;
        }
    }
    if (!seen[0] || !seen[1] || !seen[2]) throw DecodingError();
    return found;
}

SupportReport decodeReport(element value, SupportReport::DateForm form, RecordDecoding::Diagnostics diagnostics) {
    const bool keep = diagnostics == RecordDecoding::Diagnostics::keep;
    SupportReport report;
    // A member named twice counts with its last value.
    bool schema = false, id = false, created = false, environment = false, events = false, notes = false;
    for (const simdjson::dom::key_value_pair member : members(value)) {
        if (member.key == "schemaVersion") {
            report.schemaVersion = integer(member.value);
            schema = true;
        } else if (member.key == "id") {
            const std::optional<QUuid> identity = UuidText::parse(text(member.value));
            if (!identity) throw DecodingError();
            report.id = *identity;
            id = true;
        } else if (member.key == "createdAt") {
            report.createdAt = createdAt(member.value, form);
            created = true;
        } else if (member.key == "environment") {
            // Emptied first, so that a repeated "environment" replaces the earlier entries instead
            // of merging with them.
            report.environment.clear();
            for (const simdjson::dom::key_value_pair entry : members(member.value)) {
                // Read even when nothing is kept, so that checkOnly refuses a value that is not
                // text just as keep does.
                const std::string_view entryValue = view(entry.value);
                if (keep)
                    report.environment.insert(QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size())),
                                              QString::fromUtf8(entryValue.data(), qsizetype(entryValue.size())));
            }
            environment = true;
        } else if (member.key == "events") {
            report.events.clear();
            const simdjson::dom::array lines = elements(member.value);
            if (keep) report.events.reserve(qsizetype(lines.size()));
            for (const element line : lines) {
                // As with the environment, the type of each line is checked whether or not the
                // line is kept.
                const std::string_view characters = view(line);
                if (keep) report.events.append(QString::fromUtf8(characters.data(), qsizetype(characters.size())));
            }
            events = true;
        } else if (member.key == "notes") {
            report.notes = text(member.value);
            notes = true;
        }
    }
    // Presence is what counts here, not content: an empty "events" array sets its flag and passes.
    if (!schema || !id || !created || !environment || !events || !notes) throw DecodingError();
    return report;
}

} // namespace

namespace RecordDecoding {

// The header only names this type, so files that include it do not need simdjson.
struct Reader::Parser {
    simdjson::dom::parser parser;

    // The document's root; the input is copied into padded memory the parser keeps.
    element parse(QByteArrayView json) {
        element root;
        // simdjson may read some bytes past the end of its input, and a QByteArrayView promises no
        // room there; the last argument asks for the padded copy.
        if (parser.parse(json.data(), size_t(json.size()), true).get(root)) throw DecodingError();
        return root;
    }
};

Reader::Reader() : m_parser(std::make_unique<Parser>()) {}

// Defined here because unique_ptr can delete a Parser only where the type is complete.
Reader::~Reader() = default;

SupportReport Reader::report(QByteArrayView json, SupportReport::DateForm form) {
    return decodeReport(m_parser->parse(json), form, Diagnostics::keep);
}

SavedReport Reader::savedReport(QByteArrayView json, Diagnostics diagnostics) {
    SavedReport record;
    bool report = false;
    for (const simdjson::dom::key_value_pair member : members(m_parser->parse(json))) {
        if (member.key == "report") {
            record.report = decodeReport(member.value, SupportReport::DateForm::file, diagnostics);
            report = true;
        } else if (member.key == "team") {
            // Reset before the check for null, so that a later null also undoes an earlier team
            // and the last value counts. The other optional members follow the same pattern.
            record.team.reset();
            if (isAbsent(member.value)) continue;
            const auto [id, name, key] = threeTexts(member.value, {"id", "name", "key"});
            record.team = LinearTeam{id, name, key};
        } else if (member.key == "serviceEndpoint") {
            record.serviceEndpoint.reset();
            if (!isAbsent(member.value)) record.serviceEndpoint = text(member.value);
        } else if (member.key == "receipt") {
            record.receipt.reset();
            if (isAbsent(member.value)) continue;
            const auto [id, identifier, url] = threeTexts(member.value, {"id", "identifier", "url"});
            record.receipt = LinearReceipt{id, identifier, url};
        } else if (member.key == "lastError") {
            record.lastError.reset();
            if (!isAbsent(member.value)) record.lastError = text(member.value);
        }
    }
    // Only "report" is required. The other members may be missing and then stay as a new
    // SavedReport has them.
    if (!report) throw DecodingError();
    return record;
}

} // namespace RecordDecoding
