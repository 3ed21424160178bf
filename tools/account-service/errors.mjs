/** A refusal the service answers in its envelope: HTTP status and a short error code. */
export class ServiceError extends Error {
  constructor(status, code) {
    super(code);
    this.status = status;
    this.code = code;
  }
}
