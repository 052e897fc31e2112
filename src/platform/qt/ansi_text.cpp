#include "platform/qt/ansi_text.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>
#include <memory>

namespace ov::qt {
namespace {

struct Converters {
  int codePage;
  QStringDecoder decoder;
  QStringEncoder encoder;
};

std::unique_ptr<Converters> open(int codePage) {
  for (const QString& name : {QStringLiteral("windows-%1"), QStringLiteral("cp%1")}) {
    const QByteArray n = name.arg(codePage).toLatin1();
    auto c = std::make_unique<Converters>(
        Converters{codePage, QStringDecoder(n.constData()), QStringEncoder(n.constData())});
    if (c->decoder.isValid() && c->encoder.isValid()) return c;
  }
  return nullptr;
}

Converters& current() {
  static std::unique_ptr<Converters> c = [] {
    auto c = open(1252);
    // Without the toolkit's code page support the 1252 letters are those of Latin-1.
    if (!c)
      c = std::make_unique<Converters>(Converters{1252, QStringDecoder(QStringConverter::Latin1),
                                                  QStringEncoder(QStringConverter::Latin1)});
    return c;
  }();
  return *c;
}

// The converter puts its own substitute for a character the code page
// cannot hold; a character that does not come back from its bytes is one.
bool roundTrips(Converters& c, QStringView text, const QByteArray& bytes) {
  c.decoder.resetState();
  return QString(c.decoder(bytes)) == text;
}

// One character (or surrogate pair) at a time, so that each one the code
// page cannot hold becomes a single '?'.
std::string encodeEach(Converters& c, const QString& text) {
  std::string out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QStringView one = QStringView(text).mid(i, n);
    c.encoder.resetState();
    const QByteArray bytes = c.encoder(one);
    if (bytes.isEmpty() || !roundTrips(c, one, bytes))
      out.push_back('?');
    else
      out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    i += n - 1;
  }
  return out;
}

}  // namespace

bool setCodePage(int codePage) {
  if (codePage == current().codePage) return true;
  auto c = open(codePage);
  if (!c) return false;
  current() = std::move(*c);
  return true;
}

int codePage() { return current().codePage; }

QString fromAnsi(std::string_view bytes) {
  QStringDecoder& decoder = current().decoder;
  decoder.resetState();
  return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string toAnsi(const QString& text) {
  Converters& c = current();
  c.encoder.resetState();
  const QByteArray bytes = c.encoder(text);
  if (roundTrips(c, text, bytes)) return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return encodeEach(c, text);
}

}  // namespace ov::qt
