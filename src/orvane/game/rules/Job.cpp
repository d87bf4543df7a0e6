/*
 * Holds the fixed table of roles and answers lookups with pointers into it. The table is built on
 * first use and stays in place, so the pointers remain valid and can be compared as identities.
 */
#include "orvane/game/rules/Job.h"

#include <array>


namespace orvane {

namespace {
const std::array<Job, Job::COUNT>& catalogue() {
    // A row's position must equal its id, because jobByID() uses the id as an index; a row out of
    // order would return the wrong role.
    static const std::array<Job, Job::COUNT> jobs{{
        {0, "retail", "Retail", "RetailGame", "Retail", "Retail"},
        {1, "marketing", "Brands & Marketing", "MarketingGame", "Marketing", "Marketing"},
        {2, "hr", "HR", "HRGame", "HR", "HR_tw"},
        {3, "field_services", "Field Services", "FieldServicesGame", "Field_Services", "Field_Services_tw"},
        {4, "sales", "Sales", "SalesGame", "Sales", "Sales"},
        {5, "customer_service", "Customer Service", "CustomerServiceGame", "Customer_Services", "Customer_Services"},
        {6, "legal", "Legal", "LawyerGame", "Legal", "Legal"},
        {7, "engineering", "Network Engineering", "NetworkGame", "Engineering", "Engineering"},
        {8, "it", "IT", "ITGame", "IT", "IT"},
        {9, "finance", "Finance", "FinanceGame", "Finance", "Finance"},
        {10, "exec_support", "Admin & Exec Support", "ExecSupportGame", "Exec_Support", "Exec_Support"},
        {11, "procurement", "Procurement", "ProcurementGame", "Procurement", "Procurement_tw"},
        {12, "digital", "Digital", "DigitalGame", "Digital", "Digital"},
        {13, "corporate_affairs", "Corporate Affairs", "CorporateGame", "Corporate_Affairs", "Corporate_Affairs"},
        {14, "managed_services", "Managed Services", "ManagedServicesGame", "Managed_Services", "Managed_Services"},
    }};
    return jobs;
}

} // namespace

std::vector<const Job*> Job::allJobs() {
    std::vector<const Job*> out;
    for (const auto& j : catalogue()) out.push_back(&j);
    return out;
}

const Job* Job::jobByID(int id) {
    if (id < 0 || id >= COUNT) return nullptr;
    return &catalogue()[static_cast<std::size_t>(id)];
}

// Filters by id rather than by position: 7 gives ids 0 to 6, zero or less gives an empty list, and
// 15 or more gives the whole table.
std::vector<const Job*> Job::jobsBelow(int count) {
    std::vector<const Job*> out;
    for (const auto& j : catalogue()) {
        if (j.id < count) out.push_back(&j);
    }
    return out;
}

const std::string& Job::getShareImage(bool forFacebook) const {
    return forFacebook ? share_picture : twitter_picture;
}

// Joins with "&" if the address already has a query: "jobs" becomes
// "jobs?lApplicationSubSourceID=11624", while "jobs?a=1" gets "&lApplicationSubSourceID=11624"
// added.
std::string Job::withSubSource(const std::string& url) {
    return url + (url.find('?') != std::string::npos ? "&" : "?") + SUB_SOURCE_PARAMETER;
}

} // namespace orvane
