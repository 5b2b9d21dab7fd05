// The service namespace comes from the setting "report/namespace", read once when the types are
// registered; this program sets it before anything registers.

#include <gtest/gtest.h>

#include "documents/VyrWebReportService.h"

using namespace VyrWebReportService;

namespace {

const bool kNamespaceSet = qputenv("WKALVO_REPORT_NAMESPACE", "http://raportare/");

TEST(ReportServiceNamespace, RequestsAndRecordsUseTheConfiguredNamespace) {
    ASSERT_TRUE(kNamespaceSet);
    RegisterReportServiceTypes();
    EXPECT_EQ(reportServiceRegistration().nameSpace, "http://raportare/");
    for (const RecordRegistration& r : reportServiceRegistration().records)
        EXPECT_EQ(r.nameSpace, "http://raportare/") << r.name.toStdString();

    accessClass a;
    a.setUser("OP7");
    const QByteArray body = VyrWebReportClient::buildRequest("printSalRaportFaraParam", {{&a, {}}});
    EXPECT_TRUE(
        body.contains("<printSalRaportFaraParam xmlns=\"http://raportare/\">"
                      "<accessPoint xmlns=\"\"><user>OP7</user></accessPoint>"))
        << body.constData();
}

}  // namespace
