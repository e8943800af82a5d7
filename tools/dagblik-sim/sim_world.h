#pragma once

namespace dagblik_sim {

class AdModel;
class ServiceModel;
class SiteModel;
class SimClock;

/// Everything the simulator plays, handed to the routes that serve it. The
/// referenced objects must outlive the server.
struct SimWorld {
  const SiteModel& site;
  SimClock& clock;
  ServiceModel& service;
  AdModel& ads;
};

}  // namespace dagblik_sim
