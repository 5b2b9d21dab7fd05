#pragma once
// Client of the report web service: SOAP 1.1, document/literal, UTF-8, over platform/net.
// The records, the interface VyrWebReport with its ten operations, the service's fault types
// and the registration that says how they go on the wire.
//
// A record field goes into the request only when it was set through its setter (its
// `_Specified` flag); a record owns the date-time objects stored into it. Every failure of a
// call is thrown: a SOAP fault as ERemoteFault (message = faultstring), an HTTP error status as
// SoapHttpError, a malformed or incomplete answer as SoapError, and a transport, certificate or
// time-limit failure as net::HttpError. Every error but a fault begins with "Serviciul de
// rapoarte (host:port): ".

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/net/Http.h"

namespace VyrWebReportService {

// XML Schema dateTime, in UTC, to the millisecond; on the wire "YYYY-MM-DDTHH:MM:SS.mmmZ".
class XSDateTime {
  public:
    // The date and time fields of `value` taken as UTC, whatever time zone it names.
    explicit XSDateTime(const QDateTime& value);
    explicit XSDateTime(QDate date);  // midnight UTC

    void setHour(int hour);  // minutes, seconds and milliseconds stay
    QDateTime asUTCDateTime() const { return value_; }
    QString nativeToXS() const;

  private:
    QDateTime value_;
};

class RecordWriter;

// Base of the records that go on the wire: each writes its set fields in declared order.
class Remotable {
  public:
    virtual ~Remotable() = default;
    virtual void writeFields(RecordWriter& writer) const = 0;
};

class accessClass : public Remotable {
  public:
    const QString& dataBase() const { return FdataBase; }
    void setDataBase(const QString& value);
    bool dataBase_Specified() const { return FdataBase_Specified; }

    const QString& fileType() const { return FfileType; }
    void setFileType(const QString& value);
    bool fileType_Specified() const { return FfileType_Specified; }

    const QString& password() const { return Fpassword; }
    void setPassword(const QString& value);
    bool password_Specified() const { return Fpassword_Specified; }

    const QString& reportName() const { return FreportName; }
    void setReportName(const QString& value);
    bool reportName_Specified() const { return FreportName_Specified; }

    const QString& user() const { return Fuser; }
    void setUser(const QString& value);
    bool user_Specified() const { return Fuser_Specified; }

    void writeFields(RecordWriter& writer) const override;

  private:
    QString FdataBase;
    bool FdataBase_Specified = false;
    QString FfileType;
    bool FfileType_Specified = false;
    QString Fpassword;
    bool Fpassword_Specified = false;
    QString FreportName;
    bool FreportName_Specified = false;
    QString Fuser;
    bool Fuser_Specified = false;
};

class parametersClass : public Remotable {
  public:
    // The record owns the date-time; setting it again releases the one it held.
    const XSDateTime* dataDoc() const { return FdataDoc.get(); }
    void setDataDoc(std::unique_ptr<XSDateTime> value);
    bool dataDoc_Specified() const { return FdataDoc_Specified; }

    bool marcheazaListare() const { return FmarcheazaListare; }
    void setMarcheazaListare(bool value);
    bool marcheazaListare_Specified() const { return FmarcheazaListare_Specified; }

    const QString& nrDoc() const { return FnrDoc; }
    void setNrDoc(const QString& value);
    bool nrDoc_Specified() const { return FnrDoc_Specified; }

    const QString& tipDoc() const { return FtipDoc; }
    void setTipDoc(const QString& value);
    bool tipDoc_Specified() const { return FtipDoc_Specified; }

    void writeFields(RecordWriter& writer) const override;

  private:
    std::unique_ptr<XSDateTime> FdataDoc;
    bool FdataDoc_Specified = false;
    bool FmarcheazaListare = false;
    bool FmarcheazaListare_Specified = false;
    QString FnrDoc;
    bool FnrDoc_Specified = false;
    QString FtipDoc;
    bool FtipDoc_Specified = false;
};

class parametersClassListaDocCuData : public Remotable {
  public:
    const XSDateTime* dataList() const { return FdataList.get(); }
    void setDataList(std::unique_ptr<XSDateTime> value);
    bool dataList_Specified() const { return FdataList_Specified; }

    const QString& numeLista() const { return FnumeLista; }
    void setNumeLista(const QString& value);
    bool numeLista_Specified() const { return FnumeLista_Specified; }

    const QString& partener() const { return Fpartener; }
    void setPartener(const QString& value);
    bool partener_Specified() const { return Fpartener_Specified; }

    void writeFields(RecordWriter& writer) const override;

  private:
    std::unique_ptr<XSDateTime> FdataList;
    bool FdataList_Specified = false;
    QString FnumeLista;
    bool FnumeLista_Specified = false;
    QString Fpartener;
    bool Fpartener_Specified = false;
};

class paramDataList : public Remotable {
  public:
    double cursRaportare() const { return FcursRaportare; }
    void setCursRaportare(double value);
    bool cursRaportare_Specified() const { return FcursRaportare_Specified; }

    const XSDateTime* dataIncep() const { return FdataIncep.get(); }
    void setDataIncep(std::unique_ptr<XSDateTime> value);
    bool dataIncep_Specified() const { return FdataIncep_Specified; }

    const XSDateTime* dataIncepBal() const { return FdataIncepBal.get(); }
    void setDataIncepBal(std::unique_ptr<XSDateTime> value);
    bool dataIncepBal_Specified() const { return FdataIncepBal_Specified; }

    const XSDateTime* dataIncepFin() const { return FdataIncepFin.get(); }
    void setDataIncepFin(std::unique_ptr<XSDateTime> value);
    bool dataIncepFin_Specified() const { return FdataIncepFin_Specified; }

    const XSDateTime* dataSf() const { return FdataSf.get(); }
    void setDataSf(std::unique_ptr<XSDateTime> value);
    bool dataSf_Specified() const { return FdataSf_Specified; }

    const XSDateTime* dataSfBal() const { return FdataSfBal.get(); }
    void setDataSfBal(std::unique_ptr<XSDateTime> value);
    bool dataSfBal_Specified() const { return FdataSfBal_Specified; }

    const XSDateTime* dataSfFin() const { return FdataSfFin.get(); }
    void setDataSfFin(std::unique_ptr<XSDateTime> value);
    bool dataSfFin_Specified() const { return FdataSfFin_Specified; }

    const QString& monedaRaportare() const { return FmonedaRaportare; }
    void setMonedaRaportare(const QString& value);
    bool monedaRaportare_Specified() const { return FmonedaRaportare_Specified; }

    const QString& titluRaport() const { return FtitluRaport; }
    void setTitluRaport(const QString& value);
    bool titluRaport_Specified() const { return FtitluRaport_Specified; }

    const QString& whereClause() const { return FwhereClause; }
    void setWhereClause(const QString& value);
    bool whereClause_Specified() const { return FwhereClause_Specified; }

    void writeFields(RecordWriter& writer) const override;

  private:
    double FcursRaportare = 0;
    bool FcursRaportare_Specified = false;
    std::unique_ptr<XSDateTime> FdataIncep;
    bool FdataIncep_Specified = false;
    std::unique_ptr<XSDateTime> FdataIncepBal;
    bool FdataIncepBal_Specified = false;
    std::unique_ptr<XSDateTime> FdataIncepFin;
    bool FdataIncepFin_Specified = false;
    std::unique_ptr<XSDateTime> FdataSf;
    bool FdataSf_Specified = false;
    std::unique_ptr<XSDateTime> FdataSfBal;
    bool FdataSfBal_Specified = false;
    std::unique_ptr<XSDateTime> FdataSfFin;
    bool FdataSfFin_Specified = false;
    QString FmonedaRaportare;
    bool FmonedaRaportare_Specified = false;
    QString FtitluRaport;
    bool FtitluRaport_Specified = false;
    QString FwhereClause;
    bool FwhereClause_Specified = false;
};

// The service's XML type "Exception" as a plain record; its element "message".
class Exception2 : public Remotable {
  public:
    const QString& message_() const { return Fmessage_; }
    void setMessage_(const QString& value);
    bool message__Specified() const { return Fmessage__Specified; }

    void writeFields(RecordWriter& writer) const override;

  private:
    QString Fmessage_;
    bool Fmessage__Specified = false;
};

// A SOAP fault of the service. what() is the faultstring; the other parts are kept as text.
class ERemoteFault : public std::runtime_error {
  public:
    explicit ERemoteFault(const QString& faultString, const QString& faultCode = {},
                          const QString& faultActor = {}, const QString& faultDetail = {});

    QString message() const { return QString::fromUtf8(what()); }
    const QString& faultCode() const { return faultCode_; }
    const QString& faultActor() const { return faultActor_; }
    const QString& faultDetail() const { return faultDetail_; }  // the detail's inner XML

  private:
    QString faultCode_;
    QString faultActor_;
    QString faultDetail_;
};

// The service's own fault class. A fault that comes over the wire reaches the caller as
// ERemoteFault, its "Exception" detail notwithstanding; the procedures module raises its own
// refusals as this class.
class Exception : public ERemoteFault {
  public:
    explicit Exception(const QString& message);

    const QString& message_() const { return Fmessage_; }
    void setMessage_(const QString& value);
    bool message__Specified() const { return Fmessage__Specified; }

  private:
    QString Fmessage_;
    bool Fmessage__Specified = false;
};

// An answer the client cannot use: empty, not well-formed, not a SOAP envelope, without its
// result element, or with a result that is not Base64.
class SoapError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An HTTP error status without a SOAP fault in the answer.
class SoapHttpError : public SoapError {
  public:
    // `service`: the service and its host, as the message begins.
    SoapHttpError(const QString& service, int status, const QString& reason);
    int status() const { return status_; }
    const QString& reason() const { return reason_; }

  private:
    int status_;
    QString reason_;
};

class VyrWebReport {
  public:
    static constexpr const char* IID = "{E1E647A0-804B-3C4B-EBFA-2963E28D9E0D}";

    virtual ~VyrWebReport() = default;
    virtual QByteArray printConfInstPlata(const accessClass& accessPoint,
                                          const parametersClassListaDocCuData& paramsCall) = 0;
    virtual QByteArray printDoc(const accessClass& accessPoint,
                                const parametersClass& paramsCall) = 0;
    virtual QByteArray printDocFaraTip(const accessClass& accessPoint,
                                       const parametersClass& parametersClass) = 0;
    virtual QByteArray printFoaieParcurs(const accessClass& accessPoint,
                                         const parametersClass& parametersClass) = 0;
    virtual QByteArray printRaportUnParam(const accessClass& accessPoint,
                                          const parametersClass& parametersClass) = 0;
    virtual QByteArray printRaportDoiParam(const accessClass& accessPoint,
                                           const QString& pTitluRaport, const QString& pWhere) = 0;
    virtual QByteArray printRaportDataList(const accessClass& accessPoint,
                                           const paramDataList& paramDataList) = 0;
    virtual QByteArray printRaportDataListOLD(const accessClass& accessPoint,
                                              const paramDataList& paramDataList) = 0;
    virtual QByteArray printSalRaportFaraParam(const accessClass& accessPoint) = 0;
    virtual QString version() = 0;
};

// How the service goes on the wire, filled once by RegisterReportServiceTypes.
struct OperationRegistration {
    QString name;
    QStringList parameters;  // element names, in order
    QString resultName;      // matched without regard to letter case
    bool resultNillable = false;
};

struct RecordRegistration {
    QString name;                                       // registered name
    QString xmlName;                                    // the service's XML type
    QString nameSpace;                                  // the service namespace
    QList<QPair<QString, QString>> externalFieldNames;  // property -> element, where they differ
};

struct ServiceRegistration {
    QString interfaceName;
    QString iid;
    QString nameSpace;  // setting "report/namespace", default "http://vyrwebreport/"
    QString encoding;
    QString soapAction;  // sent quoted in the SOAPAction header
    bool documentStyle = false;
    QList<OperationRegistration> operations;  // in declared order
    QList<RecordRegistration> records;        // in registration order

    const OperationRegistration& operation(const QString& name) const;
    const RecordRegistration& record(const QString& name) const;
};

// Runs once per process (later calls return at once); reads the namespace setting then.
void RegisterReportServiceTypes();
// The registration; runs RegisterReportServiceTypes first if nobody has.
const ServiceRegistration& reportServiceRegistration();

// Writes a record's fields; only those whose flag is set go out.
class RecordWriter {
  public:
    virtual ~RecordWriter() = default;
    virtual void text(const char* property, bool specified, const QString& value) = 0;
    virtual void boolean(const char* property, bool specified, bool value) = 0;
    virtual void dateTime(const char* property, bool specified, const XSDateTime* value) = 0;
    virtual void number(const char* property, bool specified, double value) = 0;
};

// The service's address is posted to as it stands, query included. Calls are synchronous.
class VyrWebReportClient : public VyrWebReport {
  public:
    // The options every call uses unless the caller gives others: the service's name and the
    // time limit of the setting "report/timeout_ms" (default 120 000).
    static net::HttpOptions defaultHttpOptions();

    explicit VyrWebReportClient(QString address, net::HttpOptions options = defaultHttpOptions());

    const QString& address() const { return address_; }
    net::HttpOptions& httpOptions() { return options_; }

    QByteArray printConfInstPlata(const accessClass& accessPoint,
                                  const parametersClassListaDocCuData& paramsCall) override;
    QByteArray printDoc(const accessClass& accessPoint, const parametersClass& paramsCall) override;
    QByteArray printDocFaraTip(const accessClass& accessPoint,
                               const parametersClass& params) override;
    QByteArray printFoaieParcurs(const accessClass& accessPoint,
                                 const parametersClass& params) override;
    QByteArray printRaportUnParam(const accessClass& accessPoint,
                                  const parametersClass& params) override;
    QByteArray printRaportDoiParam(const accessClass& accessPoint, const QString& pTitluRaport,
                                   const QString& pWhere) override;
    QByteArray printRaportDataList(const accessClass& accessPoint,
                                   const paramDataList& params) override;
    QByteArray printRaportDataListOLD(const accessClass& accessPoint,
                                      const paramDataList& params) override;
    QByteArray printSalRaportFaraParam(const accessClass& accessPoint) override;
    QString version() override;

    // One argument of an operation: a record or a text.
    struct Argument {
        const Remotable* record = nullptr;
        QString text;
    };
    // The request body of `operation` with these arguments, as it goes on the wire.
    static QByteArray buildRequest(const QString& operation, const QList<Argument>& arguments);

  private:
    // With decoded given, a plain Base64 result may be decoded straight from the answer's bytes
    // into it (then the returned text is empty); otherwise the result comes back as text.
    QString call(const QString& operation, const QList<Argument>& arguments, bool* empty,
                 std::optional<QByteArray>* decoded = nullptr);
    QByteArray callBytes(const QString& operation, const QList<Argument>& arguments);
    QString serviceAndHost() const;  // "Serviciul de rapoarte (host:port)", as errors begin
    [[noreturn]] void notBase64() const;

    QString address_;
    net::HttpOptions options_;
};

std::unique_ptr<VyrWebReport> GetVyrWebReport(
    const QString& address,
    const net::HttpOptions& options = VyrWebReportClient::defaultHttpOptions());

}  // namespace VyrWebReportService
