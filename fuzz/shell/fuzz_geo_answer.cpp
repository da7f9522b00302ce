// The country lookup of the first start on arbitrary answers: the input is a script of HTTP answers
// (fuzz/support/canned_network.h) to lookupGeoCountry's request. The lookup always ends, with none
// or a two-letter country in upper case. Each answer is also read as boundedGet hands it on
// (decodeAnswerText with its Content-Type): a body sent as JSON without a charset, or as UTF-8,
// decodes exactly when it is valid UTF-8, and then to the same bytes.

#include "app/shell/language_proposal.h"
#include "app/tools/bounded_get.h"
#include "fuzz/support/canned_network.h"
#include "fuzz/support/event_loop.h"
#include "fuzz/support/fuzz_checks.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;
using namespace cutloom::fuzz;

namespace {

QCoreApplication* application = nullptr;

bool validUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    (void)text;
    return !decoder.hasError();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<CannedAnswer> answers = readCannedAnswers(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const CannedAnswer& answer : answers) {
        BoundedAnswer bounded{true, answer.status, {}, answer.body};
        for (const auto& [name, value] : answer.headers) {
            if (name.compare("content-type", Qt::CaseInsensitive) == 0) bounded.contentType = value;
        }
        const std::optional<QString> text = decodeAnswerText(bounded);
        const QByteArray type = bounded.contentType.trimmed().toLower();
        if (type == "application/json" || type == "application/json; charset=utf-8" || type == "text/plain; charset=utf-8") {
            if (text.has_value() != validUtf8(answer.body)) fault("UTF-8 decoded against its validity", QString::fromLatin1(type));
            if (text && text->toUtf8() != answer.body) fault("UTF-8 decoded to other bytes");
        }
    }
    {
        CannedNetwork http(answers);
        const QFuture<std::optional<QString>> country = lookupGeoCountry(&http, QUrl(QStringLiteral("https://api.clipvane.test")));
        waitFor(country, "lookupGeoCountry");
        if (const std::optional<QString> code = country.result()) {
            if (code->size() != 2 || *code != code->toUpper() || !code->at(0).isLetter() || !code->at(1).isLetter()) {
                fault("a country that is not two capital letters", *code);
            }
        }
        drainEvents();
    }
    drainEvents();
    return 0;
}
