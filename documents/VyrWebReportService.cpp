/*
 * Sends report requests to a SOAP service and returns each report as decoded bytes. A print method
 * passes its records and texts to callBytes, which calls call. There, buildRequest looks the
 * operation up in a registration table that is filled once per process. It writes a document-style
 * envelope in which records emit only the fields their setters flagged, and the envelope is posted
 * over HTTP. The answer is parsed into a ParsedAnswer, and a fault, a non-2xx status, malformed
 * XML or a missing result each become an exception. When bytes are wanted, the longest Base64 run
 * in the answer is tried as the result, so a large report can be checked cheaply and decoded from
 * the answer's own buffer.
 */
#include "documents/VyrWebReportService.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/sys/Settings.h"

namespace VyrWebReportService {

namespace {

// The SOAP 1.1 envelope namespace: requests declare it under the SOAP-ENV prefix, and answers are
// accepted only when their Envelope, Body and Fault elements carry it.
const QString kSoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
// Used only when the "report/namespace" setting is absent; whichever value wins is read once, at
// first registration, and stays for the rest of the run.
const QString kDefaultNamespace = QStringLiteral("http://vyrwebreport/");
// Prefix of every error message raised here, and the service name put into the HTTP options when
// none is given.
const QString kServiceName = QStringLiteral("Serviciul de rapoarte");

// The exception classes here take std::string messages, so Qt text goes through UTF-8 to become
// their what().
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// ---- date-time ----------------------------------------------------------------------------

XSDateTime::XSDateTime(const QDateTime& value)
    : value_(QDateTime(value.date(), value.time(), Qt::UTC)) {
    // Only the fields count: a local time that its own zone skips (a daylight-saving gap) is
    // an invalid QDateTime, yet its fields are a fine UTC time.
    if (!value.date().isValid() || !value.time().isValid())
        throw std::invalid_argument("Data si ora nu sunt valide");
}

// Midnight UTC of the given day; an invalid date throws std::invalid_argument instead of leaving
// an unusable value.
XSDateTime::XSDateTime(QDate date) : value_(QDateTime(date, QTime(0, 0), Qt::UTC)) {
    if (!date.isValid()) throw std::invalid_argument("Data nu este valida");
}

// Replaces only the hour and keeps minutes, seconds and milliseconds, so 10:45:30.250 with
// setHour(7) becomes 07:45:30.250.
void XSDateTime::setHour(int hour) {
    if (hour < 0 || hour > 23) throw std::invalid_argument("Ora nu este intre 0 si 23");
    const QTime t = value_.time();
    value_.setTime(QTime(hour, t.minute(), t.second(), t.msec()));
}

QString XSDateTime::nativeToXS() const {
    const QDate d = value_.date();
    // The lexical form has four year digits; anything else would not be read back as meant.
    if (d.year() < 1 || d.year() > 9999)
        throw std::invalid_argument("Anul nu este intre 1 si 9999");
    const QTime t = value_.time();
    // %04d pads small years with zeros, so year 987 is written as "0987".
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second(), t.msec());
}

// ---- records --------------------------------------------------------------------------------

#define WK_SETTER(Class, Setter, Type, field) \
    void Class::Setter(Type value) {          \
        F##field = std::move(value);          \
        F##field##_Specified = true;          \
    }

// Each setter moves the value in, which for the date-time fields takes ownership of the
// XSDateTime, and raises the field's _Specified flag. writeFields sends only flagged fields, so a
// field that was never set stays out of the request even though it holds a default value.
WK_SETTER(accessClass, setDataBase, const QString&, dataBase)
WK_SETTER(accessClass, setFileType, const QString&, fileType)
WK_SETTER(accessClass, setPassword, const QString&, password)
WK_SETTER(accessClass, setReportName, const QString&, reportName)
WK_SETTER(accessClass, setUser, const QString&, user)

WK_SETTER(parametersClass, setDataDoc, std::unique_ptr<XSDateTime>, dataDoc)
WK_SETTER(parametersClass, setMarcheazaListare, bool, marcheazaListare)
WK_SETTER(parametersClass, setNrDoc, const QString&, nrDoc)
WK_SETTER(parametersClass, setTipDoc, const QString&, tipDoc)

WK_SETTER(parametersClassListaDocCuData, setDataList, std::unique_ptr<XSDateTime>, dataList)
WK_SETTER(parametersClassListaDocCuData, setNumeLista, const QString&, numeLista)
WK_SETTER(parametersClassListaDocCuData, setPartener, const QString&, partener)

WK_SETTER(paramDataList, setCursRaportare, double, cursRaportare)
WK_SETTER(paramDataList, setDataIncep, std::unique_ptr<XSDateTime>, dataIncep)
WK_SETTER(paramDataList, setDataIncepBal, std::unique_ptr<XSDateTime>, dataIncepBal)
WK_SETTER(paramDataList, setDataIncepFin, std::unique_ptr<XSDateTime>, dataIncepFin)
WK_SETTER(paramDataList, setDataSf, std::unique_ptr<XSDateTime>, dataSf)
WK_SETTER(paramDataList, setDataSfBal, std::unique_ptr<XSDateTime>, dataSfBal)
WK_SETTER(paramDataList, setDataSfFin, std::unique_ptr<XSDateTime>, dataSfFin)
WK_SETTER(paramDataList, setMonedaRaportare, const QString&, monedaRaportare)
WK_SETTER(paramDataList, setTitluRaport, const QString&, titluRaport)
WK_SETTER(paramDataList, setWhereClause, const QString&, whereClause)

WK_SETTER(Exception2, setMessage_, const QString&, message_)
WK_SETTER(Exception, setMessage_, const QString&, message_)

#undef WK_SETTER

void accessClass::writeFields(RecordWriter& w) const {
    // Fields are written in this fixed order. A field whose flag is false writes nothing, so an
    // accessClass with no setter called becomes an empty element.
    w.text("dataBase", FdataBase_Specified, FdataBase);
    w.text("fileType", FfileType_Specified, FfileType);
    w.text("password", Fpassword_Specified, Fpassword);
    w.text("reportName", FreportName_Specified, FreportName);
    w.text("user", Fuser_Specified, Fuser);
}

void parametersClass::writeFields(RecordWriter& w) const {
    // A flagged date whose pointer is null is also omitted, by the writer's dateTime method,
    // rather than written as an empty element.
    w.dateTime("dataDoc", FdataDoc_Specified, FdataDoc.get());
    w.boolean("marcheazaListare", FmarcheazaListare_Specified, FmarcheazaListare);
    w.text("nrDoc", FnrDoc_Specified, FnrDoc);
    w.text("tipDoc", FtipDoc_Specified, FtipDoc);
}

void parametersClassListaDocCuData::writeFields(RecordWriter& w) const {
    w.dateTime("dataList", FdataList_Specified, FdataList.get());
    w.text("numeLista", FnumeLista_Specified, FnumeLista);
    w.text("partener", Fpartener_Specified, Fpartener);
}

void paramDataList::writeFields(RecordWriter& w) const {
    // The rate goes through xsdDouble, so NaN and the infinities get their XSD spellings instead
    // of printf forms.
    w.number("cursRaportare", FcursRaportare_Specified, FcursRaportare);
    w.dateTime("dataIncep", FdataIncep_Specified, FdataIncep.get());
    w.dateTime("dataIncepBal", FdataIncepBal_Specified, FdataIncepBal.get());
    w.dateTime("dataIncepFin", FdataIncepFin_Specified, FdataIncepFin.get());
    w.dateTime("dataSf", FdataSf_Specified, FdataSf.get());
    w.dateTime("dataSfBal", FdataSfBal_Specified, FdataSfBal.get());
    w.dateTime("dataSfFin", FdataSfFin_Specified, FdataSfFin.get());
    w.text("monedaRaportare", FmonedaRaportare_Specified, FmonedaRaportare);
    w.text("titluRaport", FtitluRaport_Specified, FtitluRaport);
    w.text("whereClause", FwhereClause_Specified, FwhereClause);
}

// The registration maps message_ to the element name "message", so this field appears as
// <message>.
void Exception2::writeFields(RecordWriter& w) const {
    w.text("message_", Fmessage__Specified, Fmessage_);
}

// ---- errors ---------------------------------------------------------------------------------

ERemoteFault::ERemoteFault(const QString& faultString, const QString& faultCode,
                           const QString& faultActor, const QString& faultDetail)
    : std::runtime_error(utf8(faultString)),
      faultCode_(faultCode),
      faultActor_(faultActor),
      faultDetail_(faultDetail) {}

// Only the fault string is given; code, actor and detail take the defaults of ERemoteFault's
// declaration.
Exception::Exception(const QString& message) : ERemoteFault(message) {}

// Gives "service: HTTP status reason"; trimming drops the trailing space when the reason is empty,
// so status 502 with no reason ends in "HTTP 502".
SoapHttpError::SoapHttpError(const QString& service, int status, const QString& reason)
    : SoapError(
          utf8(QStringLiteral("%1: HTTP %2 %3").arg(service).arg(status).arg(reason).trimmed())),
      status_(status),
      reason_(reason) {}

// ---- registration ---------------------------------------------------------------------------

namespace {

// A function-local static, so the table exists before its first use from anywhere; it stays empty
// until fill runs.
ServiceRegistration& registry() {
    static ServiceRegistration r;
    return r;
}
// Lets concurrent first callers wait until fill has finished, so every caller sees the table
// filled exactly once.
std::once_flag registered;

// An operation entry gives its name, its parameter element names in the order arguments must be
// passed, and its result element name. A record entry gives the name recordName returns, a second
// name (both Exception records share "Exception"), the namespace and the field-to-element
// renamings.
void fill(ServiceRegistration& r) {
    r.interfaceName = QStringLiteral("VyrWebReport");
    r.iid = QString::fromLatin1(VyrWebReport::IID);
    // Read here only, so a later change of the setting during the run is not seen by any request.
    r.nameSpace = sys::setting(QStringLiteral("report/namespace"), kDefaultNamespace);
    r.encoding = QStringLiteral("UTF-8");
    // With an empty action, call sends the SOAPAction header as the quoted empty string "".
    r.soapAction = QString();  // every operation posts the empty action
    r.documentStyle = true;    // parameters wrapped in an element named after the operation

    // For every operation, the answer is searched for an element of this name, compared without
    // regard to case.
    const QString result = QStringLiteral("return");
    const QStringList recordCall{"accessPoint", "paramsCall"};
    const QStringList recordParam{"accessPoint", "parametersClass"};
    const QStringList dataList{"accessPoint", "paramDataList"};
    r.operations = {
        {"printConfInstPlata", recordCall, result, true},
        {"printDoc", recordCall, result, true},
        {"printDocFaraTip", recordParam, result, true},
        {"printFoaieParcurs", recordParam, result, true},
        {"printRaportUnParam", recordParam, result, true},
        {"printRaportDoiParam", {"accessPoint", "pTitluRaport", "pWhere"}, result, true},
        {"printRaportDataList", dataList, result, true},
        {"printRaportDataListOLD", dataList, result, true},
        {"printSalRaportFaraParam", {"accessPoint"}, result, true},
        {"version", {}, result, false},
    };

    // The record field message_ is written under, and matched to, the element name "message".
    const QList<QPair<QString, QString>> message{{"message_", "message"}};
    r.records = {
        {"parametersClass", "parametersClass", r.nameSpace, {}},
        {"accessClass", "accessClass", r.nameSpace, {}},
        {"parametersClassListaDocCuData", "parametersClassListaDocCuData", r.nameSpace, {}},
        {"paramDataList", "paramDataList", r.nameSpace, {}},
        {"Exception2", "Exception", r.nameSpace, message},
        {"Exception", "Exception", r.nameSpace, message},
    };
}

}  // namespace

// May be called any number of times and from several threads; only the first call fills the table.
void RegisterReportServiceTypes() {
    std::call_once(registered, [] { fill(registry()); });
}

// Every reader of the table goes through here, so the table is filled before it is first read.
const ServiceRegistration& reportServiceRegistration() {
    RegisterReportServiceTypes();
    return registry();
}

// A linear search by exact name. An operation missing from the table is a programming error and
// throws std::logic_error before any request is sent.
const OperationRegistration& ServiceRegistration::operation(const QString& name) const {
    for (const OperationRegistration& op : operations)
        if (op.name == name) return op;
    throw std::logic_error("Operatia nu este inregistrata: " + utf8(name));
}

// A name that recordName returns but the table lacks throws std::logic_error in the same way.
const RecordRegistration& ServiceRegistration::record(const QString& name) const {
    for (const RecordRegistration& rec : records)
        if (rec.name == name) return rec;
    throw std::logic_error("Tipul nu este inregistrat: " + utf8(name));
}

// ---- request --------------------------------------------------------------------------------

namespace {

// XML 1.0 cannot carry every character; such a text is refused rather than sent mangled.
bool isXmlText(const QString& text) {
    // Walks UTF-16 code units. A high surrogate is accepted only when a low surrogate follows it,
    // and the pair is then skipped as one character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                ++i;
                continue;
            }
            return false;
        }
        // A low surrogate reached here has no high surrogate before it.
        if (QChar::isLowSurrogate(c)) return false;
        // Tab, LF and CR are the only C0 controls allowed; a NUL or U+0001 anywhere refuses the
        // whole text.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        // U+FFFE and U+FFFF are excluded from XML 1.0 text.
        if (c == 0xFFFE || c == 0xFFFF) return false;
    }
    return true;
}

void writeText(QXmlStreamWriter& xml, const QString& text, const QString& element) {
    if (!isXmlText(text))
        throw SoapError(utf8(QStringLiteral("%1: valoarea %2 contine un caracter "
                                            "pe care XML nu il poate transmite")
                                 .arg(kServiceName, element)));
    // A bare CR would come back as LF once parsed; as a reference it stays a CR.
    const QStringList pieces = text.split(QLatin1Char('\r'));
    // Splitting "a\r\nb" gives "a" and "\nb", which are written as "a&#13;\nb". The receiver's
    // line-end normalisation then leaves the CR in place.
    xml.writeCharacters(pieces.first());  // also for an empty text: "<x></x>"
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        // Written between the pieces as the reference "&#13;", one for each CR in the text.
        xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(pieces.at(i));
    }
}

// Produces the XSD lexical form of a double; call sites use it for every numeric field.
QString xsdDouble(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buffer[32];
    // std::to_chars without a format gives the shortest text that reads back as the same double,
    // so 0.1 gives "0.1" and 1e21 gives "1e+21"; 32 bytes are more than the longest such text.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;  // round-trips
    return QString::fromLatin1(buffer, end - buffer);
}

// Adapter through which a record's writeFields emits its flagged fields as child elements of the
// parameter element currently open in the request.
class XmlRecordWriter : public RecordWriter {
  public:
    XmlRecordWriter(QXmlStreamWriter& xml, const RecordRegistration& registration)
        : xml_(xml), registration_(registration) {}

    void text(const char* property, bool specified, const QString& value) override {
        if (specified) element(property, value);
    }
    void boolean(const char* property, bool specified, bool value) override {
        if (specified) element(property, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // A flag set with no object behind it has nothing to say: the element stays out.
    void dateTime(const char* property, bool specified, const XSDateTime* value) override {
        if (specified && value != nullptr) element(property, value->nativeToXS());
    }
    void number(const char* property, bool specified, double value) override {
        if (specified) element(property, xsdDouble(value));
    }

  private:
    // Writes one child element, named after the property unless the registration renames it. A
    // refused text is reported under the final element name.
    void element(const char* property, const QString& value) {
        QString name = QString::fromLatin1(property);
        // The renaming list is searched to its end, so if a property were listed twice, its last
        // entry would win.
        for (const auto& [prop, external] : registration_.externalFieldNames)
            if (prop == name) name = external;
        xml_.writeStartElement(name);
        writeText(xml_, value, name);
        xml_.writeEndElement();
    }

    QXmlStreamWriter& xml_;
    const RecordRegistration& registration_;
};

// Names a record by its dynamic type, and the name must be one the registration lists. Any other
// type, Exception included, throws std::logic_error.
QString recordName(const Remotable* record) {
    if (dynamic_cast<const accessClass*>(record)) return QStringLiteral("accessClass");
    if (dynamic_cast<const parametersClass*>(record)) return QStringLiteral("parametersClass");
    if (dynamic_cast<const parametersClassListaDocCuData*>(record))
        return QStringLiteral("parametersClassListaDocCuData");
    if (dynamic_cast<const paramDataList*>(record)) return QStringLiteral("paramDataList");
    if (dynamic_cast<const Exception2*>(record)) return QStringLiteral("Exception2");
    throw std::logic_error("Tipul obiectului nu este inregistrat");
}

}  // namespace

// Arguments must match the operation's parameters one for one and in order. Each argument is
// either a record, given by a non-null pointer, or a plain text.
QByteArray VyrWebReportClient::buildRequest(const QString& operation,
                                            const QList<Argument>& arguments) {
    const ServiceRegistration& reg = reportServiceRegistration();
    const OperationRegistration& op = reg.operation(operation);
    // A wrong count throws before anything is written; for example, two arguments for
    // printSalRaportFaraParam fail, since it takes only accessPoint.
    if (arguments.size() != op.parameters.size())
        throw std::logic_error("Numar gresit de argumente pentru " + utf8(operation));

    QString text;
    QXmlStreamWriter xml(&text);
    // Written to a string, the declaration carries no encoding; the bytes are UTF-8.
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("SOAP-ENV:Envelope"));
    xml.writeAttribute(QStringLiteral("xmlns:SOAP-ENV"), kSoapEnvelopeNs);
    xml.writeAttribute(QStringLiteral("xmlns:xsd"), kXsdNs);
    xml.writeAttribute(QStringLiteral("xmlns:xsi"), kXsiNs);
    xml.writeStartElement(QStringLiteral("SOAP-ENV:Body"));
    // The operation element is named after the operation and makes the service namespace its
    // default, so it is qualified without a prefix.
    xml.writeStartElement(op.name);
    xml.writeAttribute(QStringLiteral("xmlns"), reg.nameSpace);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const Argument& arg = arguments.at(i);
        xml.writeStartElement(op.parameters.at(i));
        // Resetting the default namespace puts each parameter element, and the record fields
        // written inside it, in no namespace.
        xml.writeAttribute(QStringLiteral("xmlns"), QString());  // parameters are unqualified
        if (arg.record != nullptr) {
            // The record's dynamic type picks its registration, which supplies the field renamings
            // used while its fields are written.
            XmlRecordWriter fields(xml, reg.record(recordName(arg.record)));
            arg.record->writeFields(fields);
            xml.writeCharacters(QString());  // an empty record is "<p></p>" like an empty text
        } else {
            writeText(xml, arg.text, op.parameters.at(i));
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    // Encoding the whole string at the end gives the bytes that call posts as text/xml;
    // charset=utf-8.
    return text.toUtf8();
}

// ---- answer ---------------------------------------------------------------------------------

namespace {

// The four parts of a SOAP fault as readFault fills them; detail holds the inner XML of the detail
// element, not only its text.
struct Fault {
    QString code;
    QString string;
    QString actor;
    QString detail;
};

// What parse finds in an answer. From these flags, call chooses which exception to throw or what
// to return.
struct ParsedAnswer {
    bool hasBody = false;
    // Set when the Body has any child element; its local name is kept for the missing-result
    // message.
    bool hasAnswerElement = false;
    QString answerElement;
    // Set for the first child matching the result name; later matches are skipped unread.
    bool hasResult = false;
    QString result;
    // When watched: the result was one plain run of characters (no CDATA, reference, comment
    // or child), and the reader's character offset just after it.
    bool resultPlain = false;
    // Stays -1 until a run of characters is read. call uses it to confirm the result ended exactly
    // where the replaced run ended.
    qint64 resultEnd = -1;
    bool isFault = false;
    Fault fault;
};

// The reader stands on <detail>; copies what is inside it, as XML, and leaves it on </detail>.
QString innerXml(QXmlStreamReader& x) {
    QString out;
    QXmlStreamWriter w(&out);
    // Every token is copied, tags and text alike. depth counts the elements opened inside detail,
    // so only an end tag at depth 0, which is </detail>, stops the copy.
    int depth = 0;
    while (!x.atEnd()) {
        x.readNext();
        // The check comes before depth changes, so </detail> itself is never copied.
        if (x.isEndElement() && depth == 0) break;
        if (x.isStartElement()) ++depth;
        if (x.isEndElement()) --depth;
        w.writeCurrentToken(x);
    }
    return out;
}

// Reads Fault's children by local name, whatever their namespace. faultstring keeps its white
// space, code and actor are trimmed, and unknown children are skipped.
void readFault(QXmlStreamReader& x, Fault& fault) {
    while (x.readNextStartElement()) {
        const QStringView name = x.name();
        if (name == u"faultcode")
            fault.code = x.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == u"faultstring")
            fault.string = x.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (name == u"faultactor")
            fault.actor = x.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == u"detail")
            fault.detail = innerXml(x);
        else
            x.skipCurrentElement();
    }
}

// Like readElementText(ErrorOnUnexpectedElement), and notes whether the text was one plain run.
void readWatchedResult(QXmlStreamReader& x, ParsedAnswer& a) {
    // runs counts Characters tokens. resultEnd is refreshed after each one, so it ends up just
    // past the last.
    int runs = 0;
    bool plain = true;
    for (;;) {
        switch (x.readNext()) {
            case QXmlStreamReader::Characters:
                // CDATA text is still appended, but the result no longer counts as plain.
                if (x.isCDATA()) plain = false;
                a.result += x.text();
                a.resultEnd = x.characterOffset();
                ++runs;
                break;
            case QXmlStreamReader::EndElement:
                // Plain means exactly one Characters token with no CDATA and nothing else, as in
                // "<return>AAAA</return>". An empty element has zero runs and is not plain.
                a.resultPlain = plain && runs == 1;
                return;
            case QXmlStreamReader::StartElement:
                // A child element fails the whole document, as ErrorOnUnexpectedElement would, and
                // parse then reports the answer as not well formed.
                x.raiseError(QStringLiteral("Se astepta text."));
                return;
            // Invalid means the reader has stopped on an error, which parse reports.
            case QXmlStreamReader::Invalid:
                return;
            default:  // comments, processing instructions, entity references
                // Only an entity reference adds text; comments and processing instructions just
                // clear plain.
                if (x.tokenType() == QXmlStreamReader::EntityReference) a.result += x.text();
                plain = false;
                break;
        }
    }
}

// The reader stands on <Body>, and its first child is taken as the answer element. A SOAP Fault is
// read as a fault; any other element is searched among its children for the result.
void readBody(QXmlStreamReader& x, ParsedAnswer& a, const QString& resultName, bool watch) {
    if (!x.readNextStartElement()) return;  // an empty Body
    a.hasAnswerElement = true;
    a.answerElement = x.name().toString();
    if (x.name() == u"Fault" && x.namespaceUri() == kSoapEnvelopeNs) {
        a.isFault = true;
        readFault(x, a.fault);
    } else {
        while (x.readNextStartElement()) {
            // Matches on the local name only and without regard to case, so "return" and "Return"
            // both count; only the first match is kept.
            if (!a.hasResult && x.name().compare(resultName, Qt::CaseInsensitive) == 0) {
                a.hasResult = true;
                if (watch)
                    readWatchedResult(x, a);
                else
                    a.result = x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            } else {
                x.skipCurrentElement();
            }
        }
    }
    while (x.readNextStartElement()) x.skipCurrentElement();  // later siblings: not ours
}

// Gives the reader's line, column and message; every parse failure uses it, a truncated answer
// included.
QString notWellFormed(const QXmlStreamReader& x) {
    return QStringLiteral("raspunsul nu este XML corect (linia %1, coloana %2: %3)")
        .arg(x.lineNumber())
        .arg(x.columnNumber())
        .arg(x.errorString());
}

// Reads the whole document, so a truncated answer is noticed even after the result.
ParsedAnswer parse(const QByteArray& body, const QString& resultName, QString* error,
                   bool watch = false) {
    ParsedAnswer a;
    // An answer of only white space gets its own message rather than the reader's complaint about
    // a missing root.
    if (body.trimmed().isEmpty()) {
        *error = QStringLiteral("raspuns gol");
        return a;
    }
    QXmlStreamReader x(body);
    // false here means no root element could be read, and the reader's error says why.
    if (!x.readNextStartElement()) {
        *error = notWellFormed(x);
        return a;
    }
    // The root must be the SOAP 1.1 Envelope, so an envelope in any other namespace is refused
    // here.
    if (x.name() != u"Envelope" || x.namespaceUri() != kSoapEnvelopeNs) {
        *error = QStringLiteral("raspunsul nu este un plic SOAP");
        return a;
    }
    while (x.readNextStartElement()) {
        // Only the first SOAP Body is read; a further Body is skipped like any other child.
        if (!a.hasBody && x.name() == u"Body" && x.namespaceUri() == kSoapEnvelopeNs) {
            a.hasBody = true;
            readBody(x, a, resultName, watch);
        } else {
            x.skipCurrentElement();
        }
    }
    while (!x.atEnd() && !x.hasError()) x.readNext();
    // A reader error takes precedence over a missing Body. A is returned either way, so callers
    // must check error before trusting its flags.
    if (x.hasError())
        *error = notWellFormed(x);
    else if (!a.hasBody)
        *error = QStringLiteral("raspunsul nu are element SOAP Body");
    return a;
}

// A large Base64 result is checked and decoded without turning it into text: the answer is
// checked with the run of Base64 replaced by a short stand-in, and when the stand-in turns out
// to be exactly the result, the run is decoded from the answer's own bytes.
const QByteArray kStandIn = QByteArrayLiteral("AAAA");

// A half-open byte range [begin, end) in the answer, where begin of -1 means no run was found.
// spaces tells decodeRun whether white space must be removed first.
struct Run {
    qsizetype begin = -1;
    qsizetype end = -1;
    bool spaces = false;
};

// What each byte is inside a run of Base64: a letter, white space, or neither; one bit each, so
// the classes of several bytes can be joined.
enum : unsigned char { kLetter = 1, kSpace = 2, kOther = 4 };
// '+', '/' and '=' count as letters and the four ASCII white-space bytes as kSpace. Every other
// byte, any byte above 127 included, is kOther.
constexpr std::array<unsigned char, 256> kRunClass = [] {
    std::array<unsigned char, 256> t{};
    t.fill(kOther);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
    for (int c = '0'; c <= '9'; ++c) t[c] = kLetter;
    t['+'] = t['/'] = t['='] = kLetter;
    t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
    return t;
}();

// Casting to unsigned char first keeps a byte above 127 from becoming a negative index.
unsigned char runClass(char c) { return kRunClass[static_cast<unsigned char>(c)]; }

// The longest run of Base64 letters and white space between a '>' and the next '<', after
// nothing but ASCII (so its character offset is its byte offset).
Run likelyResultRun(const QByteArray& body) {
    Run best;
    const char* d = body.constData();
    const qsizetype n = body.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = d[i];
        // A byte above 127 ends the search: past it, the reader's character offset no longer
        // equals the byte offset, and call's offset check would fail.
        if (static_cast<unsigned char>(c) > 0x7F) break;
        ++i;
        // A run can start only right after a '>'. i already points past it, so a run is [i, e).
        if (c != '>') continue;
        qsizetype e = i;
        unsigned char seen = 0;
        // Eight bytes at a time while all of them belong to the run, then one at a time.
        for (; e + 8 <= n; e += 8) {
            // Joining eight classes shows at once whether any byte is kOther; if one is, the block
            // is left to the byte-at-a-time loop, which finds the exact end.
            const unsigned char k = runClass(d[e]) | runClass(d[e + 1]) | runClass(d[e + 2]) |
                                    runClass(d[e + 3]) | runClass(d[e + 4]) | runClass(d[e + 5]) |
                                    runClass(d[e + 6]) | runClass(d[e + 7]);
            if (k & kOther) break;
            seen |= k;
        }
        for (unsigned char k; e < n && (k = runClass(d[e])) != kOther; ++e) seen |= k;
        // A run is kept only if it ends at a '<', holds a letter (so white space between tags,
        // such as ">\n  <", never counts) and is strictly longer than the best so far; of equal
        // runs the first wins.
        if (e < n && d[e] == '<' && (seen & kLetter) && e - i > best.end - best.begin) {
            best = {i, e};
            best.spaces = (seen & kSpace) != 0;
        }
        // Scanning resumes at the byte that ended the run, so each byte is classified once.
        i = e;
    }
    return best;
}

// Decodes the Base64 letters data[from..] into the start of their own buffer: whole groups by
// table, the last four to seven letters (which hold any padding) by Qt, so what is refused and
// what comes out are those of QByteArray::fromBase64Encoding with AbortOnBase64DecodingErrors.
std::optional<QByteArray> decodeBase64InPlace(QByteArray data, qsizetype from = 0) {
    // One table per place in a group of four, each holding the letter's six bits where they go
    // in the group's 24; anything else sets the top bit, which no letter's value reaches.
    static constexpr std::uint32_t kBad = 0x80000000u;
    // Example: 'B' has the value 1, so its entry is 1 << 18 in place 0 and plain 1 in place 3;
    // ORing the four entries of a group gives its 24 bits.
    static constexpr auto kPlaced = [] {
        std::array<std::array<std::uint32_t, 256>, 4> t{};
        for (int place = 0; place < 4; ++place) {
            const int shift = 18 - 6 * place;
            t[place].fill(kBad);
            for (int c = 'A'; c <= 'Z'; ++c) t[place][c] = std::uint32_t(c - 'A') << shift;
            for (int c = 'a'; c <= 'z'; ++c) t[place][c] = std::uint32_t(c - 'a' + 26) << shift;
            for (int c = '0'; c <= '9'; ++c) t[place][c] = std::uint32_t(c - '0' + 52) << shift;
            t[place]['+'] = std::uint32_t(62) << shift;
            t[place]['/'] = std::uint32_t(63) << shift;
        }
        return t;
    }();
    // n is the number of letters from `from` to the end of the buffer.
    const qsizetype n = data.size() - from;
    // Worked numbers: n = 10 gives bulk 4 and leaves 6 letters for Qt, n = 12 gives 8 and leaves
    // 4, and n below 8 leaves everything to Qt. So Qt sees 4 to 7 letters, the only place '=' is
    // allowed.
    const qsizetype bulk = n < 8 ? 0 : (n - 4) / 4 * 4;
    // out and p point into the same buffer: decoded bytes go to the front while letters are read
    // from `from` on.
    auto* const out = reinterpret_cast<unsigned char*>(data.data());
    const unsigned char* const p = out + from;  // read ahead of where is written
    qsizetype o = 0;
    std::uint32_t seen = 0;
    // No group is checked on its own. Every group's bits are ORed into seen and tested once after
    // the loop, so a bad letter still writes bytes, which are then thrown away.
    for (qsizetype i = 0; i < bulk; i += 4, o += 3) {
        const std::uint32_t v =
            kPlaced[0][p[i]] | kPlaced[1][p[i + 1]] | kPlaced[2][p[i + 2]] | kPlaced[3][p[i + 3]];
        seen |= v;
        // Four bytes stored, three kept: the fourth is overwritten by the next group, and it
        // still lies before the letters not yet read.
        const std::uint32_t bytes = qToBigEndian(v << 8);
        std::memcpy(out + o, &bytes, 4);
    }
    // Anything but a letter this far from the end is refused, padding included.
    if (seen & kBad) return std::nullopt;
    // The tail goes to Qt in a separate array, so padding and errors there are judged exactly as
    // fromBase64Encoding judges them.
    const auto tail = QByteArray::fromBase64Encoding(
        QByteArray(reinterpret_cast<const char*>(p) + bulk, n - bulk),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!tail) return std::nullopt;
    // The buffer now starts with the o bytes decoded by table; the letters after them are dropped
    // and replaced by the tail's bytes.
    data.truncate(o);
    data.append(*tail);
    return data;
}

// Moves the letters of body[run] to the start of body's own buffer and decodes them there.
std::optional<QByteArray> decodeRun(QByteArray body, Run run) {
    // Without white space the letters are already contiguous, so the body is cut at the run's end
    // and decoded in place from run.begin.
    if (!run.spaces) {
        body.truncate(run.end);
        return decodeBase64InPlace(std::move(body), run.begin);
    }
    char* d = body.data();
    qsizetype w = 0;
    // Only letters are copied toward the start. w never exceeds r, so each byte is read before it
    // can be overwritten; "QU JD" becomes "QUJD".
    for (qsizetype r = run.begin; r < run.end; ++r)
        if (runClass(d[r]) == kLetter) d[w++] = d[r];
    body.truncate(w);
    return decodeBase64InPlace(std::move(body));
}

}  // namespace

// The timeout comes from "report/timeout_ms", or 120000 ms (two minutes) when it is not set.
net::HttpOptions VyrWebReportClient::defaultHttpOptions() {
    net::HttpOptions options;
    options.service = kServiceName;
    options.timeoutMs = net::timeoutSetting(QStringLiteral("report/timeout_ms"), 120000);
    return options;
}

// Options with an empty service name fall back to kServiceName, so error messages always have a
// prefix.
VyrWebReportClient::VyrWebReportClient(QString address, net::HttpOptions options)
    : address_(std::move(address)), options_(std::move(options)) {
    if (options_.service.isEmpty()) options_.service = kServiceName;
    // A SOAP POST that gets redirected would arrive as a GET: better to see the 3xx.
    options_.followRedirects = false;
}

// Returns the result text. When decoded is not null, a Base64 result may come back through
// *decoded instead, with an empty string returned. empty must not be null: it reports a Body with
// no answer element.
QString VyrWebReportClient::call(const QString& operation, const QList<Argument>& arguments,
                                 bool* empty, std::optional<QByteArray>* decoded) {
    const ServiceRegistration& reg = reportServiceRegistration();
    const QByteArray request = buildRequest(operation, arguments);
    // A new HttpClient is made for each call from the stored options.
    net::HttpClient http(options_);
    net::HttpResponse response = http.post(address_, request,
                                           {{"Content-Type", "text/xml; charset=utf-8"},
                                            {"SOAPAction", '"' + reg.soapAction.toUtf8() + '"'},
                                            {"Accept", "*/*"}});

    const QString& resultName = reg.operation(operation).resultName;
    QString error;
    ParsedAnswer a;
    Run run;
    // Only callers that want bytes pay for the scan.
    if (decoded != nullptr) run = likelyResultRun(response.body);
    if (run.begin >= 0) {
        QByteArray standIn;
        // A copy of the answer with the run's bytes replaced by kStandIn. The run starts after
        // ASCII only, so byte offsets remain character offsets in this copy.
        standIn.reserve(response.body.size() - (run.end - run.begin) + kStandIn.size());
        standIn.append(QByteArrayView(response.body).first(run.begin));
        standIn.append(kStandIn);
        standIn.append(QByteArrayView(response.body).sliced(run.end));
        QString standInError;
        // Parsed with watch on, so the result's shape and end offset are known.
        a = parse(standIn, resultName, &standInError, true);
        // Past the text the reader has already taken the '<' that ends it.
        const bool ours = standInError.isEmpty() && !a.isFault && a.hasResult && a.resultPlain &&
                          a.result == QLatin1StringView(kStandIn) &&
                          a.resultEnd == run.begin + kStandIn.size() + 1;
        // Clearing the run sends the answer down the ordinary path below.
        if (!ours) run = {};
    }
    // Anything else (a result with references or CDATA, a fault, an error to report with its
    // place) is read from the answer as it came.
    if (run.begin < 0) a = parse(response.body, resultName, &error);
    const bool httpOk = response.status >= 200 && response.status < 300;
    // A parsed fault is thrown before the HTTP status is checked, so a fault sent with status 500
    // surfaces as ERemoteFault with its own code and text.
    if (error.isEmpty() && a.isFault)
        throw ERemoteFault(a.fault.string, a.fault.code, a.fault.actor, a.fault.detail);
    const QString who = serviceAndHost();
    // A non-2xx status without a readable fault, 3xx included, since redirects are not followed.
    if (!httpOk) throw SoapHttpError(who, response.status, response.reason);
    // Reached only with a 2xx status whose answer failed to parse.
    if (!error.isEmpty()) throw SoapError(utf8(who + QStringLiteral(": ") + error));
    // A Body with no child element is reported through *empty and an empty string, not as an
    // error.
    if (!a.hasAnswerElement) {
        *empty = true;
        return {};
    }
    if (!a.hasResult)
        throw SoapError(utf8(QStringLiteral("%1: raspunsul %2 nu are element de rezultat")
                                 .arg(who, a.answerElement)));
    *empty = false;
    // The copy's parse already matched kStandIn, so decoding now uses the answer's own bytes. The
    // body is moved in, and decodeRun works in its buffer.
    if (run.begin >= 0) {
        *decoded = decodeRun(std::move(response.body), run);
        // notBase64 always throws, so a failed decode never returns.
        if (!*decoded) notBase64();
        return {};
    }
    return a.result;
}

QByteArray VyrWebReportClient::callBytes(const QString& operation,
                                         const QList<Argument>& arguments) {
    bool empty = false;
    std::optional<QByteArray> direct;
    const QString text = call(operation, arguments, &empty, &direct);
    if (empty) return {};
    // The in-place path has already decoded the result.
    if (direct) return std::move(*direct);
    QByteArray compact;
    compact.reserve(text.size());
    // White space is skipped and any character above ASCII refuses the result; "SGVs\r\nbG8="
    // becomes "SGVsbG8=".
    for (const QChar c : text) {
        if (c.isSpace()) continue;  // line-wrapped Base64 is still Base64
        if (c.unicode() > 0x7F) notBase64();
        compact.append(char(c.unicode()));
    }
    // Invalid letters or misplaced padding abort the decode and end in notBase64.
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) notBase64();
    // A result of only white space decodes to an empty array.
    return *decoded;
}

// Gives the service name with the address's host in parentheses, or the name alone when no host
// can be taken from the address.
QString VyrWebReportClient::serviceAndHost() const {
    const QString host = net::hostOf(address_);
    return host.isEmpty() ? options_.service : options_.service + QStringLiteral(" (") + host + ')';
}

// Always throws SoapError, naming the service and host.
void VyrWebReportClient::notBase64() const {
    throw SoapError(utf8(serviceAndHost() + QStringLiteral(": rezultatul nu este Base64 valid")));
}

QByteArray VyrWebReportClient::printConfInstPlata(const accessClass& accessPoint,
                                                  const parametersClassListaDocCuData& paramsCall) {
    // Records are passed as pointers with empty text, in the registered parameter order:
    // accessPoint, then paramsCall.
    return callBytes(QStringLiteral("printConfInstPlata"), {{&accessPoint, {}}, {&paramsCall, {}}});
}

QByteArray VyrWebReportClient::printDoc(const accessClass& accessPoint,
                                        const parametersClass& paramsCall) {
    return callBytes(QStringLiteral("printDoc"), {{&accessPoint, {}}, {&paramsCall, {}}});
}

QByteArray VyrWebReportClient::printDocFaraTip(const accessClass& accessPoint,
                                               const parametersClass& params) {
    return callBytes(QStringLiteral("printDocFaraTip"), {{&accessPoint, {}}, {&params, {}}});
}

QByteArray VyrWebReportClient::printFoaieParcurs(const accessClass& accessPoint,
                                                 const parametersClass& params) {
    return callBytes(QStringLiteral("printFoaieParcurs"), {{&accessPoint, {}}, {&params, {}}});
}

QByteArray VyrWebReportClient::printRaportUnParam(const accessClass& accessPoint,
                                                  const parametersClass& params) {
    return callBytes(QStringLiteral("printRaportUnParam"), {{&accessPoint, {}}, {&params, {}}});
}

QByteArray VyrWebReportClient::printRaportDoiParam(const accessClass& accessPoint,
                                                   const QString& pTitluRaport,
                                                   const QString& pWhere) {
    // The two texts go with null records, so buildRequest writes each one as its element's text.
    return callBytes(QStringLiteral("printRaportDoiParam"),
                     {{&accessPoint, {}}, {nullptr, pTitluRaport}, {nullptr, pWhere}});
}

QByteArray VyrWebReportClient::printRaportDataList(const accessClass& accessPoint,
                                                   const paramDataList& params) {
    return callBytes(QStringLiteral("printRaportDataList"), {{&accessPoint, {}}, {&params, {}}});
}

QByteArray VyrWebReportClient::printRaportDataListOLD(const accessClass& accessPoint,
                                                      const paramDataList& params) {
    return callBytes(QStringLiteral("printRaportDataListOLD"), {{&accessPoint, {}}, {&params, {}}});
}

QByteArray VyrWebReportClient::printSalRaportFaraParam(const accessClass& accessPoint) {
    return callBytes(QStringLiteral("printSalRaportFaraParam"), {{&accessPoint, {}}});
}

// No decoded pointer is passed, so the answer is always read as text, and an answer without an
// answer element gives an empty string.
QString VyrWebReportClient::version() {
    bool empty = false;
    return call(QStringLiteral("version"), {}, &empty);
}

std::unique_ptr<VyrWebReport> GetVyrWebReport(const QString& address,
                                              const net::HttpOptions& options) {
    // The caller owns the returned client, which keeps its own address and options.
    return std::make_unique<VyrWebReportClient>(address, options);
}

}  // namespace VyrWebReportService
