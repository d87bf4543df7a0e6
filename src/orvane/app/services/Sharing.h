#pragma once

#include <memory>

#include "orvane/app/services/ShareExtension.h"

namespace orvane {

class Job;

// Posting about one job role (the share subject) through the platform's share sheets.
// Every call into the extension is guarded; a failure is ignored.
class Sharing {
public:
    static Sharing& sharedInstance();
    // Tests and ports pick the extension before first use; null means none on this device.
    static void setExtension(std::shared_ptr<ShareExtension> extension);
    static void resetSharedInstance();

    explicit Sharing(std::shared_ptr<ShareExtension> extension);

    bool enabled() const { return enabled_; }
    void setSharingContent(const Job* job) { share_job_ = job; }
    const Job* getSharingContent() const { return share_job_; }

    bool canShareToFacebook();
    bool canShareToTwitter();
    void shareFacebook();
    void shareTwitter();

private:
    std::shared_ptr<ShareExtension> extension_;
    bool enabled_ = false;
    const Job* share_job_ = nullptr;
};

} // namespace orvane
