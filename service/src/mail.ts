import type { Services } from './context.ts';
import { sql } from './db/database.ts';
import { nowIso } from './util.ts';

export interface Mail {
  to: string;
  subject: string;
  text: string;
  code?: string;
  link?: string;
}

/**
 * This stand-in sends no mail. In development mode mails are kept for the development mailbox
 * (GET /api/dev/mailbox) and written to the log, so codes and links can be followed by hand or by tests.
 * In production mode they are only counted.
 */
export function sendMail(svc: Services, mail: Mail): void {
  if (svc.options.mode !== 'development') {
    svc.log(`mail: "${mail.subject}" not delivered (no mail transport in this stand-in)`);
    return;
  }
  sql(svc.db, 'INSERT INTO mails (to_email, subject, text, code, link, created_at) VALUES (?, ?, ?, ?, ?, ?)')
    .run(mail.to, mail.subject, mail.text, mail.code ?? null, mail.link ?? null, nowIso());
  svc.log(`dev mail to ${mail.to}: ${mail.subject}${mail.code ? ` — code ${mail.code}` : ''}${mail.link ? ` — ${mail.link}` : ''}`);
}
